// The resume record as vkflash keeps it: written when a download starts,
// deleted after success, so an update interrupted here can be finished by
// the wizard and the other way round. `store` nullptr: the platform's own
// settings store.
#pragma once

#include <string>

#include "flash/ui_seam.h"
#include "flash/wizard_state.h"
#include "platform/settings_store.h"

namespace vk {

void keepResumeRecord(WizardState& state, FlowUi& ui, SettingsStore* store = nullptr);
void dropResumeRecord(WizardState& state, FlowUi& ui, SettingsStore* store = nullptr);

// The image an interrupted update's record names.
struct RememberedImage {
  enum class Found { nothing, gone, image };
  Found found = Found::nothing;  // gone: the record names a file that no longer opens
  std::string path;
};
RememberedImage rememberedImage(SettingsStore* store = nullptr);

// `path` made absolute (unchanged when that fails), so the record names the
// same file from any working directory.
std::string absolutePath(const std::string& path);

}  // namespace vk
