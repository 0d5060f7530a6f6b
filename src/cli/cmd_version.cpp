#include <cstdio>

#include "cli/commands.h"

namespace vk::cli {

void addVersionCommand(CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand("version", "Print the program version");
  cmd->callback([&exitCode] {
    std::printf("vkflash 0.1.0\n");
    exitCode = 0;
  });
}

}  // namespace vk::cli
