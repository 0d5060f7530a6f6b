#include "operations/resume_record.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "cli/printable.h"
#include "cli/session_args.h"
#include "flash/rom_image.h"
#include "platform/file_system.h"

namespace vk::cli {

std::string absolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
}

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

}  // namespace vk::cli
