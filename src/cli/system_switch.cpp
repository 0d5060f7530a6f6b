#include "cli/system_switch.h"

#include <fmt/format.h>

#include "cli/command_report.h"
#include "cli/link_args.h"
#include "platform/clock.h"

namespace vk::cli {

int PowerAwareUi::showPowerWarningPage(const std::function<bool()>&) {
  if (allowBattery_) {
    fmt::print(stderr, "vkflash: the handheld runs on battery; going on as asked\n");
    return 0;
  }
  std::string text = "the handheld runs on battery; connect its AC adapter or pass --allow-battery";
  commandReport().note(text);
  fmt::print(stderr, "vkflash: warning {}: {}\n", kOnBatteryExitCode, text);
  return 1;
}

int switchToBootloader(DeviceSession& session, CliUi& ui) {
  int power = session.checkDevicePower();
  session.stopPowerPoll();
  if (power != kPowerGoOn) {
    session.closeConnection();
    if (power == kPowerCancelled) return kOnBatteryExitCode;
    ui.failSaying(ErrorPage::noLink,
                  "the handheld's power status cannot be read over the remote API; it was not "
                  "switched to its bootloader");
    return ui.exitCode();
  }
  session.invokeWriteArea();
  session.stopActiveSync();
  session.closeConnection();
  sleepMs(kSwitchOverPauseMs);
  return 0;
}

void linkAfterSwitch(WizardState& state, DeviceSession& session, LinkOptions& options) {
  state.firstLinkProbe = false;
  options.stopActiveSync = [&session] { session.stopActiveSync(); };
}

std::string noBootloaderAfterSwitchSentence(const LinkOptions& options) {
  return fmt::format(
      "the handheld was sent to its bootloader, but no bootloader answered on {}: name its port "
      "with --port (`vkflash ports` lists them)",
      portList(options));
}

}  // namespace vk::cli
