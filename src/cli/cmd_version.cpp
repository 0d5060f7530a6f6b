#include <cstdio>
#include <memory>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"

namespace vk::cli {

void addVersionCommand(CLI::App& app, int& exitCode) {
  auto json = std::make_shared<bool>(false);
  CLI::App* cmd = app.add_subcommand("version", "Print the program version");
  cmd->add_flag("--json", *json, kJsonHelp);
  cmd->callback([json, &exitCode] {
    if (*json) {
      commandReport().set("version", kVersionText);
    } else {
      std::printf("%s\n", kVersionText);
    }
    exitCode = 0;
  });
}

}  // namespace vk::cli
