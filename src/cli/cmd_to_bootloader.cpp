// vkflash to-bootloader: the wizard's switch-over without its pages: the AC
// power check, WriteArea copied and run on the handheld, ActiveSync stopped,
// then the bootloader link until the handheld answers on it.
#include <fmt/format.h>

#include "cli/cli_ui.h"
#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/handheld_libraries.h"
#include "cli/link_args.h"
#include "cli/remote_reasons.h"
#include "cli/session_args.h"
#include "cli/system_switch.h"
#include "flash/flash_engine.h"
#include "operations/printable.h"
#include "session/session_constants.h"

namespace vk::cli {
namespace {

struct ToBootloaderArgs {
  SessionArgs session;
  LinkArgs link;
  bool allowBattery = false;
  bool json = false;
  std::string logPath;
};

int runToBootloader(const ToBootloaderArgs& args) {
  // If the --log target cannot be opened, the run ends before anything connects.
  if (!commandReport().logTo(args.logPath)) return kFileExitCode;
  LinkOptions options = prepareLink(args.link);
  // A malformed remote API endpoint is refused as a usage error before a session is made.
  if (std::string problem = endpointProblem(args.session); !problem.empty()) {
    commandReport().failure(problem);
    return kUsageExitCode;
  }
  WizardState state;
  PowerAwareUi ui(state, args.allowBattery);
  CliSession cli(args.session, ui, state);
  DeviceSession& session = cli.session();
  // The jump-code library is checked in the wizard state's work directory before connecting,
  // because the switch cannot run without it.
  std::string missing = missingLibrarySentence(state.workDirectory, session::kJumpCodeLibrary);
  if (!missing.empty()) {
    ui.failSaying(ErrorPage::noLink, missing);
    return ui.exitCode();
  }
  // If the remote API does not answer, a bootloader that already waits on a port counts as
  // success; only when none answers does the run fail with noLink.
  if (!cli.connect()) {
    // A handheld switched over already is where this command takes it.
    if (std::optional<std::string> port = bootloaderAlreadyWaiting(options)) {
      fmt::print("{}\n", waitingInBootloaderSentence(*port));
      return kSuccessExitCode;
    }
    ui.failSaying(ErrorPage::noLink, noConnectionSentence(args.session));
    return ui.exitCode();
  }
  // switchToBootloader returns 0 when the switch went through; any other code ends the run.
  if (int code = switchToBootloader(session, ui)) return code;
  linkAfterSwitch(state, session, options);
  FlashObserver quiet;
  // The observer is a plain FlashObserver, so opening the link shows no progress.
  FlashEngine engine(state, ui, quiet);
  if (!engine.openBootloaderLink(options)) {
    ui.failSaying(ErrorPage::noLink, noBootloaderAfterSwitchSentence(options));
    return ui.exitCode();
  }
  std::string port = engine.link().portName();
  // The port name is read before shutdown, which ends the engine's use of the link.
  engine.shutdown();
  // The link kind comes from the wizard state after the switch: serial when serialLink is set,
  // otherwise USB.
  const char* link = state.serialLink ? "serial" : "USB";
  commandReport().merge({{"port", jsonPath(port)}, {"link", link}});
  if (!args.json) fmt::print("the bootloader answers on {} ({} link)\n", printable(port), link);
  return 0;
}

}  // namespace

void addToBootloaderCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<ToBootloaderArgs>();
  CLI::App* cmd = app.add_subcommand("to-bootloader",
                                     "Switch a handheld that runs its system into its bootloader");
  addSessionOptions(cmd, args->session);
  addLinkOptions(cmd, args->link);
  cmd->add_flag("--allow-battery", args->allowBattery, "Go on when the handheld runs on battery");
  cmd->add_flag("--json", args->json, kJsonHelp);
  addLogOption(cmd, args->logPath);
  cmd->callback([args, &exitCode] { exitCode = runToBootloader(*args); });
}

}  // namespace vk::cli
