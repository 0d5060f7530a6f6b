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
#include "flash/flash_engine.h"
#include "operations/printable.h"
#include "platform/clock.h"
#include "session/session_constants.h"

namespace vk::cli {
namespace {

// The pause between closing the remote API and opening the link.
constexpr uint32_t kSwitchOverPauseMs = 1500;
// Exit code when the handheld runs on battery (the wizard's Warning 111).
constexpr int kOnBatteryExitCode = 111;

struct ToBootloaderArgs {
  SessionArgs session;
  LinkArgs link;
  bool allowBattery = false;
  bool json = false;
  std::string logPath;
};

// The Power warning page as a command line: going on needs --allow-battery.
class PowerAwareUi : public CliUi {
 public:
  PowerAwareUi(const WizardState& state, bool allowBattery)
      : CliUi(state), allowBattery_(allowBattery) {}
  int showPowerWarningPage(const std::function<bool()>&) override {
    if (allowBattery_) {
      fmt::print(stderr, "vkflash: the handheld runs on battery; going on as asked\n");
      return 0;
    }
    std::string text =
        "the handheld runs on battery; connect its AC adapter or pass --allow-battery";
    commandReport().note(text);
    fmt::print(stderr, "vkflash: warning {}: {}\n", kOnBatteryExitCode, text);
    return 1;
  }

 private:
  bool allowBattery_;
};

int runToBootloader(const ToBootloaderArgs& args) {
  if (!commandReport().logTo(args.logPath)) return kFileExitCode;
  LinkOptions options = prepareLink(args.link);
  if (std::string problem = endpointProblem(args.session); !problem.empty()) {
    commandReport().failure(problem);
    return kUsageExitCode;
  }
  WizardState state;
  PowerAwareUi ui(state, args.allowBattery);
  CliSession cli(args.session, ui, state);
  DeviceSession& session = cli.session();
  std::string missing = missingLibrarySentence(state.workDirectory, session::kJumpCodeLibrary);
  if (!missing.empty()) {
    ui.failSaying(ErrorPage::noLink, missing);
    return ui.exitCode();
  }
  if (!cli.connect()) {
    // A handheld switched over already is where this command takes it.
    if (std::optional<std::string> port = bootloaderAlreadyWaiting(options)) {
      fmt::print("{}\n", waitingInBootloaderSentence(*port));
      return kSuccessExitCode;
    }
    ui.failSaying(ErrorPage::noLink, noConnectionSentence(args.session));
    return ui.exitCode();
  }
  int power = session.checkDevicePower();
  session.stopPowerPoll();
  if (power != kPowerGoOn) {
    session.closeConnection();
    if (power == kPowerCancelled) return kOnBatteryExitCode;
    ui.fail(ErrorPage::noLink, "the handheld's power status cannot be read");
    return ui.exitCode();
  }

  session.invokeWriteArea();
  session.stopActiveSync();
  session.closeConnection();
  sleepMs(kSwitchOverPauseMs);

  state.firstLinkProbe = false;
  options.stopActiveSync = [&session] { session.stopActiveSync(); };
  FlashObserver quiet;
  FlashEngine engine(state, ui, quiet);
  if (!engine.openBootloaderLink(options)) {
    ui.failSaying(ErrorPage::noLink,
                  fmt::format("the handheld was sent to its bootloader, but no bootloader answered "
                              "on {}: name its port with --port (`vkflash ports` lists them)",
                              portList(options)));
    return ui.exitCode();
  }
  std::string port = engine.link().portName();
  engine.shutdown();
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
