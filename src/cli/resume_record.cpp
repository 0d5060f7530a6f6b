#include "cli/resume_record.h"

#include <fmt/format.h>

#include <filesystem>

#include "flash/error_codes.h"
#include "platform/file_system.h"
#ifdef VK_WITH_SESSION
#include "cli/session_args.h"
#endif

namespace vk::cli {

#ifdef VK_WITH_SESSION
namespace {

std::string absolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
}

}  // namespace

void keepResumeRecord(const WizardState& source) {
  WizardState state;
  state.device = source.device;
  state.languageDisplayName = source.languageDisplayName;
  state.serialLink = source.serialLink.load();
  state.imagePath = absolutePath(source.imagePath);
  SilentUi ui;
  withSession(state, ui, [](DeviceSession& session) { session.saveFlashSettings(); });
}

void dropResumeRecord() {
  WizardState state;
  SilentUi ui;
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
    return std::nullopt;
  }
  if (InputFile file; file.open(*image) != OpenError::none) {
    fmt::print(stderr, "vkflash: error {}: the remembered image {} is gone\n",
               exitCodeOf(ErrorPage::cannotOpenImage), *image);
    return std::nullopt;
  }
  return image;
}
#else
// Built without the device session: no record is kept.
void keepResumeRecord(const WizardState&) {}
void dropResumeRecord() {}
std::optional<std::string> rememberedImage() {
  fmt::print(stderr, "vkflash: this build keeps no resume record\n");
  return std::nullopt;
}
#endif

}  // namespace vk::cli
