// Each vkflash subcommand lives in its own file and registers itself on the
// application; the callback stores the process exit code.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/exit_codes.h"

namespace vk::cli {

using AddCommand = void (*)(CLI::App& app, int& exitCode);

constexpr const char* kVersionText = "vkflash 0.1.0";

void addVersionCommand(CLI::App& app, int& exitCode);
void addInfoCommand(CLI::App& app, int& exitCode);
void addMakeImageCommand(CLI::App& app, int& exitCode);
void addIdentityCommand(CLI::App& app, int& exitCode);
void addFlashCommand(CLI::App& app, int& exitCode);
void addDeviceInfoCommand(CLI::App& app, int& exitCode);
void addToBootloaderCommand(CLI::App& app, int& exitCode);
void addPatchCommand(CLI::App& app, int& exitCode);
void addPortsCommand(CLI::App& app, int& exitCode);
void addReadFlashCommand(CLI::App& app, int& exitCode);
void addBackupCommand(CLI::App& app, int& exitCode);
void addVerifyCommand(CLI::App& app, int& exitCode);
void addRestoreCommand(CLI::App& app, int& exitCode);

// ADDR and LEN of the commands that name a flash range.
void addFlashRangeArguments(CLI::App* command, std::string& address, std::string& length);

}  // namespace vk::cli
