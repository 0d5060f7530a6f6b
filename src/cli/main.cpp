#include <fmt/format.h>

#include <cstring>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "operations/printable.h"

namespace {

// One row per subcommand, in the order `vkflash --help` lists them.
const vk::cli::AddCommand kCommands[] = {
    vk::cli::addVersionCommand,   vk::cli::addInfoCommand,       vk::cli::addMakeImageCommand,
    vk::cli::addIdentityCommand,  vk::cli::addFlashCommand,      vk::cli::addPortsCommand,
    vk::cli::addReadFlashCommand, vk::cli::addBackupCommand,     vk::cli::addVerifyCommand,
    vk::cli::addRestoreCommand,   vk::cli::addDeviceInfoCommand, vk::cli::addToBootloaderCommand,
    vk::cli::addPatchCommand,
};

// The first argument that is not an option must name a command.
bool namesUnknownCommand(const CLI::App& app, int argc, char** argv, std::string* name) {
  if (argc < 2 || argv[1][0] == '-') return false;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == argv[1]) return false;
  }
  *name = argv[1];
  return true;
}

std::string commandNames(const CLI::App& app) {
  std::string text;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (!text.empty()) text += ", ";
    text += command->get_name();
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"vkflash: ROM image tools and flasher for the Zq Lumo q7150 handheld"};
  app.require_subcommand(1);
  app.set_version_flag("--version", vk::cli::kVersionText, "Print the program version");
  int exitCode = 0;
  for (vk::cli::AddCommand add : kCommands) add(app, exitCode);
  std::string unknown;
  if (namesUnknownCommand(app, argc, argv, &unknown)) {
    fmt::print(stderr, "vkflash: unknown command '{}' (commands: {}; see vkflash --help)\n",
               vk::printable(unknown), commandNames(app));
    return vk::cli::kUsageExitCode;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11's own exit codes would collide with the numbered failures.
    return app.exit(error) == 0 ? 0 : vk::cli::kUsageExitCode;
  } catch (const std::exception& error) {
    fmt::print(stderr, "vkflash: internal error: {}\n", vk::printable(error.what()));
    return vk::cli::kFileExitCode;
  }
  return exitCode;
}
