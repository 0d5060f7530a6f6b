// vkflash flash: the bootloader road of the wizard without its pages. The
// image is checked before the link is touched, then again against the
// handheld's identity on the progress worker, then downloaded.
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/image_inspection.h"
#include "cli/link_args.h"
#include "cli/progress_display.h"
#include "flash/flash_engine.h"
#include "flash/rom_image.h"

namespace vk::cli {
namespace {

struct FlashArgs {
  LinkArgs link;
  std::string image;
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

int runFlash(const FlashArgs& args) {
  // Refused here, never cut later: the download must open the very file
  // that was checked.
  if (!imagePathFits(args.image)) {
    fmt::print(stderr, "vkflash: error {}: the image path is longer than {} characters\n",
               exitCodeOf(ErrorPage::cannotOpenImage), kMaxPath - 1);
    return exitCodeOf(ErrorPage::cannotOpenImage);
  }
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
  chooseImagePath(state, args.image);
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
  int result = engine.runProgressPage([&engine] { engine.runNormalWorker(); });
  display.finish();
  engine.shutdown();

  if (result == kPageFinished && state.updateState == kUpdateAcknowledged) {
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
  cmd->add_option("IMAGE", args->image, "The ROM image file (*.nbf)")->required();
  addLinkOptions(cmd, args->link);
  cmd->add_option("--flash-mb", args->flashMB,
                  "The handheld's flash size in MB (the bootloader does not report it)")
      ->check(CLI::Range(0, 255));
  cmd->add_flag("-y,--yes", args->yes, "Do not ask before writing");
  cmd->add_flag("--plain", args->plain, "Plain progress lines even on a terminal");
  cmd->callback([args, &exitCode] { exitCode = runFlash(*args); });
}

}  // namespace vk::cli
