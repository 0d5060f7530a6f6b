// vkflash flash: the bootloader road of the wizard without its pages. The
// image is checked before the link is touched, then again against the
// handheld's identity on the progress worker, then downloaded.
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/image_inspection.h"
#include "cli/link_args.h"
#include "cli/progress_display.h"
#include "flash/flash_engine.h"
#include "flash/rom_image.h"
#include "platform/file_system.h"
#ifdef VK_WITH_SESSION
#include "cli/session_args.h"
#endif

namespace vk::cli {
namespace {

struct FlashArgs {
  LinkArgs link;
  std::string image;
  bool resume = false;
  int flashMB = -1;
  bool yes = false;
  bool plain = false;
};

bool confirmed(const FlashArgs& args, const ImageInspection& image) {
  if (args.yes) return true;
  if (!isatty(STDIN_FILENO)) {
    fmt::print(stderr, "vkflash: refusing to write the handheld's flash without --yes\n");
    return false;
  }
  fmt::print("Write {} ({}, {}, version {}, {} bytes) to the handheld? [y/N] ", args.image,
             image.header.modelId, image.header.languageCode, image.header.versionText,
             image.sizeBytes);
  std::fflush(stdout);
  std::string answer;
  std::getline(std::cin, answer);
  return answer == "y" || answer == "Y" || answer == "yes";
}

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

// The resume record's image when `args` asks to resume; nothing (after one
// clear line) when there is nothing to resume.
std::optional<std::string> rememberedImage(const FlashArgs& args) {
  if (!args.resume) return args.image;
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
               exitCodeOf(ErrorPage::cannotOpenImage), *image);
    return std::nullopt;
  }
  return image;
}
#else
// Built without the device session: no resume record is kept.
void keepResumeRecord(WizardState&, FlowUi&) {}
void dropResumeRecord(WizardState&, FlowUi&) {}
std::optional<std::string> rememberedImage(const FlashArgs& args) {
  if (!args.resume) return args.image;
  fmt::print(stderr, "vkflash: this build keeps no resume record\n");
  return std::nullopt;
}
#endif

int runFlash(FlashArgs args) {
  std::optional<std::string> chosen = rememberedImage(args);
  if (!chosen) return exitCodeOf(ErrorPage::imageNotFound);
  args.image = *chosen;
  std::optional<unsigned> flashMB;
  if (args.flashMB >= 0) flashMB = static_cast<unsigned>(args.flashMB);
  ImageInspection image = inspectImage(args.image, flashMB);
  Verdict verdict = judge(image);
  if (verdict.exitCode != 0) {
    fmt::print(stderr, "vkflash: error {}: {}\n", verdict.exitCode, verdict.message);
    return verdict.exitCode;
  }
  if (!confirmed(args, image)) return 1;

  LinkOptions options = prepareLink(args.link);
  WizardState state;
  state.imagePath = args.image;
  state.imageSizeKB = static_cast<uint32_t>(image.sizeBytes >> 10);
  CliUi ui(state);
  bool terminal = !args.plain && isatty(STDOUT_FILENO);
  ProgressDisplay display(stdout, terminal);
  FlashEngine engine(state, ui, display);
  ui.onClose([&engine] { engine.endProgressPage(kPageClosed); });

  display.stage(fmt::format("opening the bootloader link ({})", portList(options)));
  if (!engine.openBootloaderLink(options)) {
    ui.fail(ErrorPage::noLink, "tried " + portList(options));
    return ui.exitCode();
  }
  display.stage(fmt::format("link up on {} ({} link)", engine.link().portName(),
                            state.serialLink ? "serial" : "USB"));
  // The resume record, kept while the download runs, lets the wizard or
  // `flash --resume` finish an interrupted update.
  state.imagePath = absolutePath(args.image);
  keepResumeRecord(state, ui);
  int result = engine.runProgressPage([&engine] { engine.runNormalWorker(); });
  display.finish();
  engine.shutdown();

  if (result == kPageFinished && state.updateState == kUpdateAcknowledged) {
    dropResumeRecord(state, ui);
    display.stage("done: the handheld runs the new image");
    return 0;
  }
  std::string lastError = engine.download().lastError.get();
  std::string detail = result == kPageWatchdog ? "no progress for 60 seconds" : "";
  if (!lastError.empty()) {
    // The engine's texts carry line breaks for the debugger; one line here.
    std::string clean;
    for (char c : lastError) {
      if (c != '\r' && c != '\n') clean += c;
    }
    detail += (detail.empty() ? "" : "; ") + clean;
  }
  ui.fail(ErrorPage::updateFailed, detail);
  return ui.exitCode();
}

}  // namespace

void addFlashCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<FlashArgs>();
  CLI::App* cmd =
      app.add_subcommand("flash", "Write a ROM image to a handheld that waits in its bootloader");
  CLI::Option* image = cmd->add_option("IMAGE", args->image, "The ROM image file (*.nbf)");
  cmd->add_flag("--resume", args->resume,
                "Write the image of the interrupted update that the resume record names")
      ->excludes(image);
  addLinkOptions(cmd, args->link);
  cmd->add_option("--flash-mb", args->flashMB,
                  "The handheld's flash size in MB (the bootloader does not report it)")
      ->check(CLI::Range(0, 255));
  cmd->add_flag("-y,--yes", args->yes, "Do not ask before writing");
  cmd->add_flag("--plain", args->plain, "Plain progress lines even on a terminal");
  cmd->callback([args, image, &exitCode] {
    if (!args->resume && image->count() == 0) throw CLI::RequiredError("IMAGE");
    exitCode = runFlash(*args);
  });
}

}  // namespace vk::cli
