// vkflash identity: link up, unlock, read the identity record.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/link_args.h"
#include "flash/flash_engine.h"
#include "flash/language.h"

namespace vk::cli {
namespace {

struct IdentityArgs {
  LinkArgs link;
  bool json = false;
};

int runIdentity(const IdentityArgs& args) {
  LinkOptions options = prepareLink(args.link);
  WizardState state;
  CliUi ui(state);
  FlashObserver quiet;
  FlashEngine engine(state, ui, quiet);
  if (!engine.openBootloaderLink(options)) {
    ui.fail(ErrorPage::noLink, "tried " + portList(options));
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
    nlohmann::json out = {{"port", port},
                          {"link", link},
                          {"modelId", device.modelId},
                          {"bootloaderKind", device.bootloaderKind},
                          {"languageCode", device.languageCode},
                          {"languageName", languageName}};
    std::printf("%s\n", out.dump(2).c_str());
  } else {
    std::printf("port:       %s (%s link)\n", port.c_str(), link);
    std::printf("model:      %s\n", device.modelId.c_str());
    std::printf("kind:       %s\n", device.bootloaderKind.c_str());
    std::printf("language:   %s (%s)\n", device.languageCode.c_str(), languageName);
  }
  return 0;
}

}  // namespace

void addIdentityCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<IdentityArgs>();
  CLI::App* cmd =
      app.add_subcommand("identity", "Open the bootloader link and read the handheld's identity");
  addLinkOptions(cmd, args->link);
  cmd->add_flag("--json", args->json, "Print the identity as JSON");
  cmd->callback([args, &exitCode] { exitCode = runIdentity(*args); });
}

}  // namespace vk::cli
