#include "cli/commands.h"

namespace {

// One row per subcommand, in the order `vkflash --help` lists them.
const vk::cli::AddCommand kCommands[] = {
    vk::cli::addVersionCommand,    vk::cli::addInfoCommand,         vk::cli::addMakeImageCommand,
    vk::cli::addIdentityCommand,   vk::cli::addFlashCommand,
#ifdef VK_WITH_SESSION
    vk::cli::addDeviceInfoCommand, vk::cli::addToBootloaderCommand,
#endif
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"vkflash: ROM image tools and flasher for the Zq Lumo q7150 handheld"};
  app.require_subcommand(1);
  int exitCode = 0;
  for (vk::cli::AddCommand add : kCommands) add(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11's own exit codes would collide with the numbered failures.
    return app.exit(error) == 0 ? 0 : vk::cli::kUsageExitCode;
  }
  return exitCode;
}
