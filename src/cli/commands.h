// Each vkflash subcommand lives in its own file and registers itself on the
// application; the callback stores the process exit code.
#pragma once

#include <CLI/CLI.hpp>

namespace vk::cli {

using AddCommand = void (*)(CLI::App& app, int& exitCode);

void addVersionCommand(CLI::App& app, int& exitCode);

}  // namespace vk::cli
