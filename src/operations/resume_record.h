// The resume record as vkflash keeps it: written when a download starts,
// deleted after success, so an update interrupted here can be finished by
// the wizard and the other way round.
#pragma once

#include <optional>
#include <string>

#include "flash/ui_seam.h"
#include "flash/wizard_state.h"

namespace vk::cli {

void keepResumeRecord(WizardState& state, FlowUi& ui);
void dropResumeRecord(WizardState& state, FlowUi& ui);

// The image the record names; nothing (after one clear line on stderr) when
// no interrupted update is recorded or its image is gone.
std::optional<std::string> rememberedImage();

// `path` made absolute (unchanged when that fails), so the record names the
// same file from any working directory.
std::string absolutePath(const std::string& path);

}  // namespace vk::cli
