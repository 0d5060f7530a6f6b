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
// Beside the wizard's values: the port, the handheld and the image's
// SHA-256 of the update `state` describes, so a resume goes to the same
// handheld with the same image.
void keepResumeTarget(const WizardState& state, const std::string& port,
                      SettingsStore* store = nullptr);
void dropResumeRecord(WizardState& state, FlowUi& ui, SettingsStore* store = nullptr);

// The image an interrupted update's record names.
struct RememberedImage {
  enum class Found { nothing, gone, image };
  Found found = Found::nothing;  // gone: the record names a file that no longer opens
  std::string path;
  // Empty in a record the wizard (or an older vkflash) wrote, or rewrote
  // for another image since.
  std::string port;
  std::string handheld;  // handheldText()
  std::string imageSha256;
};
RememberedImage rememberedImage(SettingsStore* store = nullptr);

// "model|bootloader kind|language".
std::string handheldText(const DeviceIdentity& device);
// The SHA-256 of a file; empty when it cannot be read.
std::string fileSha256(const std::string& path);

// Why `flash --resume` must not write: another port, another handheld or an
// image that changed since it was recorded; empty when nothing differs (or
// the record does not say).
std::string resumePortProblem(const RememberedImage& update, const std::string& port);
std::string resumeHandheldProblem(const RememberedImage& update, const DeviceIdentity& device);
std::string resumeImageProblem(const RememberedImage& update);

// `path` made absolute (unchanged when that fails), so the record names the
// same file from any working directory.
std::string absolutePath(const std::string& path);

}  // namespace vk
