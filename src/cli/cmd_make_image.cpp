// `vkflash make-image OUT`: writes a deterministic ROM image for tests and demos.
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "flash/image_builder.h"
#include "flash/rom_image.h"
#include "operations/image_inspection.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

// Filled by the option bindings in addMakeImageCommand and read once by runMakeImage when the
// subcommand's callback fires.
struct MakeImageArgs {
  std::string path;
  ImageRecipe recipe;
  bool force = false;
  bool json = false;
};

// An image without a whole start block is still written (the tests of the
// image checks need such files), but said to be one that will not flash.
void warnWhenUnflashable(const MakeImageArgs& args) {
  // Sizes that carry a whole start block return here silently; only smaller ones get the warning,
  // which names kBodyFileOffset as the smallest size that flashes.
  if (carriesStartBlock(args.recipe.totalSize)) return;
  fmt::print(stderr,
             "vkflash: warning: '{}' is a test image that will not flash: {} bytes is too small "
             "to carry a start block (at least {}); info and flash refuse it\n",
             printable(args.path), args.recipe.totalSize, kBodyFileOffset);
}

int runMakeImage(const MakeImageArgs& args) {
  std::error_code error;
  // The error_code overload of exists does not throw and returns false on error, so a path that
  // cannot be checked falls through to buildImage, which then reports its own failure.
  if (!args.force && std::filesystem::exists(args.path, error)) {
    commandReport().failure(
        fmt::format("'{}' exists; --force overwrites it", printable(args.path)));
    return kFileExitCode;
  }
  // buildImage fills this through the pointer. It is shown as four uppercase hex digits, so a
  // checksum of 0x1A2 appears as "01A2".
  uint16_t checksum = 0;
  BuildStatus status = buildImage(args.path, args.recipe, &checksum);
  if (status != BuildStatus::ok) {
    commandReport().failure(
        fmt::format("cannot make '{}': {}", printable(args.path), describeBuild(status)));
    // Only cannotWrite is treated as a file problem. Every other build status is put down to the
    // recipe and answered with the usage exit code.
    return status == BuildStatus::cannotWrite ? kFileExitCode : kUsageExitCode;
  }
  if (args.json) {
    // flashable repeats the start-block test, so the JSON record tells whether info and flash
    // would accept the file.
    commandReport().merge({{"file", jsonPath(args.path)},
                           {"sizeBytes", args.recipe.totalSize},
                           {"checksum", fmt::format("{:04X}", checksum)},
                           {"badChecksum", args.recipe.badChecksum},
                           {"flashable", carriesStartBlock(args.recipe.totalSize)}});
  } else {
    fmt::print("wrote {}: {} bytes, checksum {:04X}{}\n", printable(args.path),
               args.recipe.totalSize, checksum,
               args.recipe.badChecksum ? " (deliberately wrong)" : "");
  }
  // Runs in both JSON and text mode, after the result has been reported.
  warnWhenUnflashable(args);
  return kSuccessExitCode;
}

}  // namespace

void addMakeImageCommand(CLI::App& app, int& exitCode) {
  // Shared so that the callback lambda keeps the struct alive after this function returns, while
  // the options write into its fields during parsing.
  auto args = std::make_shared<MakeImageArgs>();
  // Binds the options directly to the recipe's fields; capture_default_str shows ImageRecipe's
  // initial values as the defaults in help.
  ImageRecipe& recipe = args->recipe;
  CLI::App* cmd = app.add_subcommand("make-image", "Write a deterministic ROM image file");
  cmd->add_option("OUT", args->path, "The ROM image file (*.nbf) to write")
      ->required()
      ->type_name("IMAGE");
  cmd->add_option("--model", recipe.modelId, "Model ID (at most 13 characters)")
      ->type_name("TEXT")
      ->capture_default_str();
  cmd->add_option("--language", recipe.languageCode, "Language code (ENG, JPN, ...)")
      ->type_name("CODE")
      ->check(kLanguageCode)
      ->capture_default_str();
  cmd->add_option("--version", recipe.versionText, "Version text (at most 7 characters)")
      ->type_name("TEXT")
      ->capture_default_str();
  cmd->add_option("--size", recipe.totalSize,
                  fmt::format("Total size in bytes, header included (below {} a test image "
                              "that will not flash)",
                              kBodyFileOffset))
      ->type_name("BYTES")
      ->check(kWholeNumber)
      ->capture_default_str();
  cmd->add_option("--seed", recipe.seed, "Selects the contents")
      ->type_name("N")
      ->check(kWholeNumber)
      ->capture_default_str();
  cmd->add_flag("--bad-checksum", recipe.badChecksum, "Store a checksum that does not match");
  cmd->add_flag("--force", args->force, "Overwrite an existing file");
  cmd->add_flag("--json", args->json, kJsonHelp);
  // exitCode is captured by reference, so the caller's int must outlive the parse that fires this
  // callback.
  cmd->callback([args, &exitCode] { exitCode = runMakeImage(*args); });
}

}  // namespace vk::cli
