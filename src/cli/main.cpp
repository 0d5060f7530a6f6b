#include <fmt/format.h>

#include <cstring>
#include <exception>
#include <sstream>
#include <string>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/exit_code_table.h"
#include "cli/terminal.h"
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

constexpr const char* kJsonFlag = "--json";
constexpr const char* kEndOfOptions = "--";

bool namesCommand(const CLI::App& app, const std::string& name) {
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == name) return true;
  }
  return false;
}

// The first argument that is not an option must name a command.
bool namesUnknownCommand(const CLI::App& app, int argc, char** argv, std::string* name) {
  if (argc < 2 || argv[1][0] == '-' || namesCommand(app, argv[1])) return false;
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

// --json anywhere among the options: a usage error is reported as JSON too.
bool asksForJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kEndOfOptions) == 0) return false;
    if (std::strcmp(argv[i], kJsonFlag) == 0) return true;
  }
  return false;
}

// CLI11's message for a command line it refuses, on stderr as CLI11 words
// it; the report's text is its first line.
int usageError(CLI::App& app, const CLI::ParseError& error) {
  std::ostringstream out, err;
  int code = app.exit(error, out, err);
  fmt::print("{}", out.str());
  fmt::print(stderr, "{}", err.str());
  if (code == 0) return vk::cli::kSuccessExitCode;
  std::string text = err.str().substr(0, err.str().find('\n'));
  vk::cli::commandReport().note(text);
  return vk::cli::kUsageExitCode;
}

// The exit code; `answered` is false when --help or --version answered instead.
int runCommandLine(CLI::App& app, int argc, char** argv, const int& exitCode, bool* answered) {
  vk::cli::CommandReport& report = vk::cli::commandReport();
  std::string unknown;
  if (namesUnknownCommand(app, argc, argv, &unknown)) {
    report.failure(fmt::format("unknown command '{}' (commands: {}; see vkflash --help)",
                               vk::printable(unknown), commandNames(app)));
    return vk::cli::kUsageExitCode;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11's own exit codes would collide with the numbered failures.
    int code = usageError(app, error);
    *answered = code != vk::cli::kSuccessExitCode;
    return code;
  } catch (const std::exception& error) {
    report.failure(fmt::format("internal error: {}", vk::printable(error.what())));
    return vk::cli::kFileExitCode;
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  vk::allowUtf8Text(vk::cli::textIsUtf8());
  CLI::App app{"vkflash: ROM image tools and flasher for the Zq Lumo q7150 handheld"};
  app.require_subcommand(1);
  app.set_version_flag("--version", vk::cli::kVersionText, "Print the program version");
  app.footer(vk::cli::exitCodeHelpText());
  int exitCode = 0;
  for (vk::cli::AddCommand add : kCommands) add(app, exitCode);
  bool named = argc >= 2 && namesCommand(app, argv[1]);
  vk::cli::commandReport().begin(named ? argv[1] : "", asksForJson(argc, argv));
  bool answered = true;
  int code = runCommandLine(app, argc, argv, exitCode, &answered);
  if (answered) vk::cli::commandReport().finish(code);
  return code;
}
