// vkflash flash: the bootloader road of the wizard without its pages (the
// run itself is in flash_run.*).
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/flash_run.h"

namespace vk::cli {

void addFlashCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<FlashArgs>();
  CLI::App* cmd =
      app.add_subcommand("flash", "Write a ROM image to a handheld that waits in its bootloader");
  addImageArgument(cmd, args->image);
  addLinkOptions(cmd, args->link);
  addFlashSizeOption(cmd, args->flashMB);
  cmd->add_flag("-y,--yes", args->yes, "Do not ask before writing");
  cmd->add_flag("--dry-run", args->dryRun,
                "Open the link, check the handheld's identity against the image, report, and "
                "stop before the erase");
  cmd->add_flag("--plain", args->plain, "Plain progress lines even on a terminal");
  cmd->add_flag("-q,--quiet", args->quiet, "No progress; only the error line on failure");
  cmd->add_flag("--json", args->json, kJsonHelp);
  cmd->add_option("--log", args->logPath,
                  "Append the run's record (image, handheld, port, phase times, result) to FILE")
      ->type_name("FILE")
      ->check(kNotEmpty);
  cmd->callback([args, &exitCode] { exitCode = FlashRun(*args).run(); });
}

}  // namespace vk::cli
