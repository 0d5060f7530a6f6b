// vkflash device-info: the handheld's identity while it runs its operating
// system, read over the remote API with GetDeviceData.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/cli_ui.h"
#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/handheld_libraries.h"
#include "cli/link_args.h"
#include "cli/remote_reasons.h"
#include "cli/session_args.h"
#include "cli/system_data.h"
#include "platform/clock.h"
#include "platform/debug_out.h"
#include "session/session_constants.h"

namespace vk::cli {
namespace {

struct DeviceInfoArgs {
  SessionArgs session;
  std::vector<std::string> ports;  // where to look for a waiting bootloader
  bool json = false;
  bool verbose = false;
  double timeScale = 0;
};

void print(const WizardState& state, bool json) {
  const DeviceIdentity& device = state.device;
  const char* link = state.serialLink ? "serial" : "USB";
  const std::string& name = state.languageDisplayName;
  if (json) {
    nlohmann::json out = {{"modelId", device.modelId},           {"romVersion", device.romVersion},
                          {"languageCode", device.languageCode}, {"languageName", name},
                          {"flashSizeMB", device.flashSizeMB},   {"link", link}};
    commandReport().merge(out);
    return;
  }
  std::printf("model:      %s\n", device.modelId.c_str());
  std::printf("rom:        %s\n", device.romVersion.c_str());
  std::printf("language:   %s (%s)\n", device.languageCode.c_str(),
              name.empty() ? "not in the table" : name.c_str());
  std::printf("flash:      %u MB\n", static_cast<unsigned>(device.flashSizeMB));
  std::printf("link:       %s\n", link);
}

int runDeviceInfo(const DeviceInfoArgs& args) {
  setPlatformDebugVerbose(args.verbose);
  if (args.timeScale > 0) setTimeScale(args.timeScale);
  if (std::string problem = endpointProblem(args.session); !problem.empty()) {
    commandReport().failure(problem);
    return kUsageExitCode;
  }
  WizardState state;
  SystemUi ui(state, false);
  CliSession cli(args.session, ui, state);
  std::string missing = missingLibrarySentence(state.workDirectory, session::kDeviceDataLibrary);
  if (!missing.empty()) {
    ui.failSaying(ErrorPage::invalidModel, missing);
    return ui.exitCode();
  }
  if (!cli.connect()) {
    LinkArgs link;
    link.ports = args.ports;
    link.verbose = args.verbose;
    std::optional<std::string> port = bootloaderAlreadyWaiting(prepareLink(link));
    ui.failSaying(ErrorPage::noLink,
                  port ? waitingInBootloaderSentence(*port) : noConnectionSentence(args.session));
    return ui.exitCode();
  }
  std::string unread = readDeviceDataSaying(cli, ui, state);
  cli.session().closeConnection();
  if (!unread.empty()) {
    ui.failSaying(ErrorPage::invalidModel, unread);
    return ui.exitCode();
  }
  print(state, args.json);
  return 0;
}

}  // namespace

void addDeviceInfoCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<DeviceInfoArgs>();
  CLI::App* cmd = app.add_subcommand(
      "device-info", "Read the identity of a handheld that runs its system, over the remote API");
  addSessionOptions(cmd, args->session);
  cmd->add_option("--port", args->ports,
                  "Where to look for a handheld already in its bootloader when its system does "
                  "not answer (repeatable)")
      ->type_name("PORT")
      ->allow_extra_args(false);
  cmd->add_flag("--json", args->json, kJsonHelp);
  cmd->add_flag("-v,--verbose", args->verbose, "Print diagnostic texts on stderr");
  cmd->add_option("--time-scale", args->timeScale,
                  "Scale every pause and time-out by this factor (testing)")
      ->check(CLI::PositiveNumber);
  cmd->callback([args, &exitCode] { exitCode = runDeviceInfo(*args); });
}

}  // namespace vk::cli
