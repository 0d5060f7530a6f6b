// The resume record as vkflash keeps it: written when a download starts,
// deleted after success, so an update interrupted here can be finished by
// the wizard and the other way round.
#pragma once

#include <optional>
#include <string>

#include "flash/ui_seam.h"
#include "flash/wizard_state.h"

namespace vk::cli {

// The interrupted update as vkflash recorded it. Port, handheld and
// checksum are empty in a record the wizard (or an older vkflash) wrote.
struct RememberedUpdate {
  std::string image;
  std::string port;
  std::string handheld;  // handheldText()
  std::string imageSha256;
};

// "model|bootloader kind|language".
std::string handheldText(const DeviceIdentity& device);
// The SHA-256 of a file; empty when it cannot be read.
std::string fileSha256(const std::string& path);

// The wizard's values, then the port, the handheld and the image's SHA-256.
void keepResumeRecord(WizardState& state, FlowUi& ui, const std::string& port);
void dropResumeRecord(WizardState& state, FlowUi& ui);

// The update the record names; nothing (after one clear line on stderr)
// when no interrupted update is recorded or its image is gone.
std::optional<RememberedUpdate> rememberedUpdate();

// Why `flash --resume` must not write: another port, another handheld or an
// image that changed since it was recorded; empty when nothing differs (or
// the record does not say).
std::string resumePortProblem(const RememberedUpdate& update, const std::string& port);
std::string resumeHandheldProblem(const RememberedUpdate& update, const DeviceIdentity& device);
std::string resumeImageProblem(const RememberedUpdate& update);

// `path` made absolute (unchanged when that fails), so the record names the
// same file from any working directory.
std::string absolutePath(const std::string& path);

}  // namespace vk::cli
