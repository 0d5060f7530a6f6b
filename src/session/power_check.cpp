// The AC power check before the switch into the bootloader, and the poll
// that enables the Power warning page's Next button while it shows.
#include "platform/clock.h"
#include "session/device_session.h"

namespace vk {

bool DeviceSession::readPower(PowerStatus* status) {
  return rapi_.getSystemPowerStatusEx(status, true);
}

int DeviceSession::checkDevicePower() {
  PowerStatus status;
  readPower(&status);  // the first answer may be stale
  if (!readPower(&status)) return kPowerUnreadable;
  uint8_t ac = status.acLineStatus();
  if (ac == kAcOnline || ac == kAcUnknown) return kPowerGoOn;

  startPowerPoll();
  auto nextAllowed = [this] {
    PowerStatus now;
    return !readPower(&now) || now.acLineStatus() == kAcOnline;
  };
  return ui_.showPowerWarningPage(nextAllowed) == 0 ? kPowerGoOn : kPowerCancelled;
}

bool DeviceSession::powerPollShouldEnd() const {
  return state_.stopRequested || endPowerPoll_;
}

// The poll outlives the page, as the design has it, and ends with
// stopRequested; it also ends when the session itself ends, so it never
// touches a session or front end that is gone. Each read fills a record of
// its own.
void DeviceSession::startPowerPoll() {
  if (powerPoll_.joinable()) return;
  powerPoll_ = std::thread([this] {
    PowerStatus status;
    readPower(&status);
    while (!powerPollShouldEnd()) {
      sleepMs(session::kPowerPollMs);
      if (powerPollShouldEnd()) break;
      if (readPower(&status)) ui_.setPowerNextEnabled(status.acLineStatus() == kAcOnline);
    }
  });
}

void DeviceSession::stopPowerPoll() {
  endPowerPoll_ = true;
  if (powerPoll_.joinable()) powerPoll_.join();
}

}  // namespace vk
