// vkflash identity: link up, unlock, read the identity record.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/cli_ui.h"
#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/flash_watch.h"
#include "cli/link_args.h"
#include "cli/terminal.h"
#include "flash/flash_engine.h"
#include "flash/language.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

struct IdentityArgs {
  LinkArgs link;
  bool json = false;
  bool quiet = false;
};

int runIdentity(const IdentityArgs& args) {
  LinkOptions options = prepareLink(args.link);
  WizardState state;
  CliUi ui(state);
  // The attempts are shown on a terminal only: stdout carries the answer.
  bool terminal = !args.quiet && isTerminal(stderr);
  ProgressDisplay display(terminal ? stderr : nullptr, terminal);
  FlashRecord record;
  FlashWatch watch(display, record);
  FlashEngine engine(state, ui, watch);
  if (!engine.openBootloaderLink(options)) {
    display.finish();
    std::string reasons = watch.portReasons();
    ui.fail(ErrorPage::noLink, reasons.empty() ? "tried " + portList(options) : reasons);
    return ui.exitCode();
  }
  if (!engine.queryBootloaderIdentity()) return ui.exitCode();
  std::string port = engine.link().portName();
  engine.shutdown();

  const DeviceIdentity& device = state.device;
  const LanguageInfo* language = findLanguage(device.languageCode);
  const char* languageName = language ? language->englishName : "unknown";
  const char* link = state.serialLink ? "serial" : "USB";
  if (args.json) {
    nlohmann::json out = {{"port", jsonPath(port)},
                          {"link", link},
                          {"modelId", printable(device.modelId)},
                          {"bootloaderKind", printable(device.bootloaderKind)},
                          {"languageCode", printable(device.languageCode)},
                          {"languageName", languageName}};
    commandReport().merge(out);
  } else if (!args.quiet) {
    std::printf("port:       %s (%s link)\n", printable(port).c_str(), link);
    std::printf("model:      %s\n", printable(device.modelId).c_str());
    std::printf("kind:       %s\n", printable(device.bootloaderKind).c_str());
    std::printf("language:   %s (%s)\n", printable(device.languageCode).c_str(), languageName);
  }
  return 0;
}

}  // namespace

void addIdentityCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<IdentityArgs>();
  CLI::App* cmd =
      app.add_subcommand("identity", "Open the bootloader link and read the handheld's identity");
  addLinkOptions(cmd, args->link);
  cmd->add_flag("--json", args->json, kJsonHelp);
  cmd->add_flag("-q,--quiet", args->quiet,
                "Print nothing: the exit code says whether a handheld answered in its "
                "bootloader (errors still on stderr)");
  cmd->callback([args, &exitCode] { exitCode = runIdentity(*args); });
}

}  // namespace vk::cli
