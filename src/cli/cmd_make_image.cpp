// `vkflash make-image OUT`: writes a deterministic ROM image for tests and demos.
#include <fmt/format.h>

#include "cli/commands.h"
#include "flash/image_builder.h"

namespace vk::cli {
namespace {

constexpr int kBuildFailedExitCode = 1;

int runMakeImage(const std::string& path, const ImageRecipe& recipe) {
  uint16_t checksum = 0;
  BuildStatus status = buildImage(path, recipe, &checksum);
  if (status != BuildStatus::ok) {
    fmt::print(stderr, "vkflash: cannot make '{}': {}\n", path, describeBuild(status));
    return status == BuildStatus::cannotWrite ? kBuildFailedExitCode : kUsageExitCode;
  }
  fmt::print("wrote {}: {} bytes, checksum {:04X}{}\n", path, recipe.totalSize, checksum,
             recipe.badChecksum ? " (deliberately wrong)" : "");
  return 0;
}

}  // namespace

void addMakeImageCommand(CLI::App& app, int& exitCode) {
  auto path = std::make_shared<std::string>();
  auto recipe = std::make_shared<ImageRecipe>();
  CLI::App* cmd = app.add_subcommand("make-image", "Write a deterministic ROM image file");
  cmd->add_option("OUT", *path, "Image file to write")->required();
  cmd->add_option("--model", recipe->modelId, "Model ID (at most 13 characters)")
      ->capture_default_str();
  cmd->add_option("--language", recipe->languageCode, "Language code (3 letters)")
      ->capture_default_str();
  cmd->add_option("--version", recipe->versionText, "Version text (at most 7 characters)")
      ->capture_default_str();
  cmd->add_option("--size", recipe->totalSize, "Total size in bytes, header included")
      ->capture_default_str();
  cmd->add_option("--seed", recipe->seed, "Selects the contents")->capture_default_str();
  cmd->add_flag("--bad-checksum", recipe->badChecksum, "Store a checksum that does not match");
  cmd->callback([path, recipe, &exitCode] { exitCode = runMakeImage(*path, *recipe); });
}

}  // namespace vk::cli
