// Bringing a handheld that runs its system into its bootloader, as
// `to-bootloader` and `flash` do it: the AC power check (the wizard's
// Warning 111, passed only with --allow-battery), WriteArea run on the
// handheld, ActiveSync's processes stopped, the remote API closed and the
// pause before the bootloader link is opened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/cli_ui.h"
#include "flash/bootloader_link.h"
#include "flash/wizard_state.h"
#include "session/device_session.h"

namespace vk::cli {

// Exit code when the handheld runs on battery (the wizard's Warning 111).
constexpr int kOnBatteryExitCode = 111;
// The pause between closing the remote API and opening the link.
constexpr uint32_t kSwitchOverPauseMs = 1500;

// The Power warning page as a command line: going on needs --allow-battery.
class PowerAwareUi : public CliUi {
 public:
  PowerAwareUi(const WizardState& state, bool allowBattery)
      : CliUi(state), allowBattery_(allowBattery) {}
  int showPowerWarningPage(const std::function<bool()>&) override;

 private:
  bool allowBattery_;
};

// Over the connection that is up (CliSession::connect): the power check,
// then WriteArea, ActiveSync stopped, the connection closed and the pause.
// 0 once the handheld was sent to its bootloader; else the exit code, the
// reason reported through `ui` and the connection closed.
int switchToBootloader(DeviceSession& session, CliUi& ui);

// The link after the switch: no first probe, and ActiveSync stopped again
// before each port attempt, as in the wizard.
void linkAfterSwitch(WizardState& state, DeviceSession& session, LinkOptions& options);

// The sentence when no bootloader answered after the switch.
std::string noBootloaderAfterSwitchSentence(const LinkOptions& options);

}  // namespace vk::cli
