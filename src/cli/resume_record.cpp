#include "cli/resume_record.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "cli/printable.h"
#include "flash/rom_image.h"
#include "platform/file_system.h"
#ifdef VK_WITH_SESSION
#include "cli/session_args.h"
#endif

namespace vk::cli {

std::string absolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
}

#ifdef VK_WITH_SESSION
void keepResumeRecord(WizardState& state, FlowUi& ui) {
  withSession(state, ui, [](DeviceSession& session) { session.saveFlashSettings(); });
}

void dropResumeRecord(WizardState& state, FlowUi& ui) {
  withSession(state, ui, [](DeviceSession& session) { session.deleteFlashSettings(); });
}

std::optional<std::string> rememberedImage() {
  WizardState state;
  SilentUi ui;
  std::optional<std::string> image;
  withSession(state, ui, [&](DeviceSession& session) {
    if (session.loadFlashSettings() == 1 && state.rememberedImage) image = state.imagePath;
  });
  if (!image) {
    fmt::print(stderr, "vkflash: no interrupted update is recorded\n");
  } else if (InputFile file; file.open(*image) != OpenError::none) {
    fmt::print(stderr, "vkflash: error {}: the remembered image {} is gone\n",
               exitCodeOf(ErrorPage::cannotOpenImage), printable(*image));
    return std::nullopt;
  }
  return image;
}
#else
// Built without the device session: no resume record is kept.
void keepResumeRecord(WizardState&, FlowUi&) {}
void dropResumeRecord(WizardState&, FlowUi&) {}
std::optional<std::string> rememberedImage() {
  fmt::print(stderr, "vkflash: this build keeps no resume record\n");
  return std::nullopt;
}
#endif

}  // namespace vk::cli
