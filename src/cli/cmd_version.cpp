#include <cstdio>

#include "cli/commands.h"

namespace vk::cli {

void addVersionCommand(CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand("version", "Print the program version");
  cmd->callback([&exitCode] {
    std::printf("%s\n", kVersionText);
    exitCode = 0;
  });
}

}  // namespace vk::cli
