#include "cli/commands.h"

namespace {

// One row per subcommand, in the order `vkflash --help` lists them.
const vk::cli::AddCommand kCommands[] = {
    vk::cli::addVersionCommand,
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"vkflash: ROM image tools and flasher for the Zq Lumo q7150 handheld"};
  app.require_subcommand(1);
  int exitCode = 0;
  for (vk::cli::AddCommand add : kCommands) add(app, exitCode);
  CLI11_PARSE(app, argc, argv);
  return exitCode;
}
