// The resume record that `vkflash flash` keeps as the wizard does: written
// when the download starts, deleted after success, read by `flash --resume`.
#pragma once

#include <optional>
#include <string>

#include "flash/ui_seam.h"
#include "flash/wizard_state.h"

namespace vk::cli {

// Saves the record for the run in `state` (its image by absolute path).
void keepResumeRecord(const WizardState& state);
void dropResumeRecord();
// The remembered image of an interrupted update; nothing, after one clear
// line on stderr, when none is recorded or its file is gone.
std::optional<std::string> rememberedImage();

}  // namespace vk::cli
