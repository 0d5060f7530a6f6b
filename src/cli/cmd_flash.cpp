// vkflash flash: the bootloader road of the wizard without its pages (the
// run itself is in flash_run.*).
#include <fmt/format.h>

#include <optional>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/flash_run.h"
#include "cli/fleet_front.h"
#include "cli/remote_reasons.h"
#include "flash/rom_image.h"
#include "operations/printable.h"
#include "operations/resume_record.h"

namespace vk::cli {
namespace {

// The update the resume record names; nothing (after one clear line on
// stderr) when no interrupted update is recorded or its image is gone.
std::optional<RememberedImage> rememberedImageOrSay() {
  RememberedImage remembered = rememberedImage();
  switch (remembered.found) {
    case RememberedImage::Found::image:
      return remembered;
    case RememberedImage::Found::gone:
      commandReport().error(exitCodeOf(ErrorPage::imageNotFound),
                            fmt::format("the interrupted update's image {} is gone; name an image: "
                                        "`vkflash flash --resume IMAGE`",
                                        printable(remembered.path)));
      return std::nullopt;
    case RememberedImage::Found::nothing:
      break;
  }
  commandReport().error(exitCodeOf(ErrorPage::imageNotFound),
                        "no interrupted update is recorded (for this user account): nothing to "
                        "resume; `vkflash flash IMAGE` writes an image");
  return std::nullopt;
}

}  // namespace

void addFlashCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<FlashArgs>();
  CLI::App* cmd =
      app.add_subcommand("flash",
                         "Write a ROM image to a handheld that waits in its bootloader, or that "
                         "runs its system (--rapi): its flash size is then checked first");
  CLI::Option* image =
      cmd->add_option("IMAGE", args->image, "The ROM image file (*.nbf)")->type_name("IMAGE");
  cmd->add_flag("--resume", args->resume,
                "Write the image of the interrupted update that the resume record names, to "
                "the same handheld on the same port (an IMAGE given writes that one instead)");
  addLinkOptions(cmd, args->link);
  CLI::Option* eachPort =
      cmd->add_option("--each-port", args->eachPort,
                      "A handheld of its own on PORT (repeatable): all of them are written at "
                      "once, each with its own link, identity check and resume record")
          ->type_name("PORT")
          ->check(kNotEmpty)
          ->allow_extra_args(false);
  addFlashSizeOption(cmd, args->flashMB);
  addSessionOptions(cmd, args->session);
  cmd->get_option("--rapi")->excludes(eachPort);
  cmd->add_flag("--allow-battery", args->allowBattery,
                "With --rapi: switch the handheld to its bootloader also when it runs on battery");
  cmd->add_flag("-y,--yes", args->yes, "Do not ask before writing");
  cmd->add_flag("--dry-run", args->dryRun,
                "Open the link, check the handheld's identity against the image, report, and "
                "stop before the erase")
      ->excludes(eachPort);
  cmd->add_flag("--plain", args->plain, "Plain progress lines even on a terminal");
  cmd->add_flag("-q,--quiet", args->quiet, "No progress; only the error line on failure");
  cmd->add_flag("--json", args->json, kJsonHelp);
  cmd->add_option("--backup", args->backupPath,
                  "Before the erase, back up what it erases (and the identity block) into FILE "
                  "with its record FILE.json")
      ->type_name("FILE")
      ->check(kNotEmpty)
      ->excludes(eachPort);
  cmd->add_flag("--force", args->force, "Let --backup replace an existing FILE and FILE.json");
  cmd->add_flag("--verify", args->verify,
                "Read back every written range before the handheld runs the image; a "
                "difference is Error 113 and the handheld stays in its bootloader")
      ->excludes(eachPort);
  cmd->add_option("--log", args->logPath,
                  "Append the run's record (image, handheld, port, phase times, result) to FILE")
      ->type_name("FILE")
      ->check(kNotEmpty);
  cmd->callback([args, image, &exitCode] {
    if (!args->resume && image->count() == 0) throw CLI::RequiredError("IMAGE");
    if (std::string problem = endpointProblem(args->session); !problem.empty()) {
      commandReport().failure(problem);
      exitCode = kUsageExitCode;
      return;
    }
    if (!args->eachPort.empty() && !args->link.ports.empty()) {
      throw CLI::ValidationError("--each-port", "names one handheld per port; --port is for one");
    }
    if (args->resume && image->count() == 0 && !args->eachPort.empty()) {
      std::optional<std::string> fleetImage = rememberedFleetImage(args->eachPort);
      if (!fleetImage) {
        exitCode = exitCodeOf(ErrorPage::imageNotFound);
        return;
      }
      args->image = *fleetImage;
    } else if (args->resume && image->count() == 0) {
      args->remembered = rememberedImageOrSay();
      if (!args->remembered) {
        exitCode = exitCodeOf(ErrorPage::imageNotFound);
        return;
      }
      args->image = args->remembered->path;
    }
    exitCode = args->eachPort.empty() ? FlashRun(*args).run() : flashFleet(*args);
  });
}

}  // namespace vk::cli
