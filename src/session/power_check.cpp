// The AC power check before the switch into the bootloader, and the poll
// that enables the Power warning page's Next button while it shows.
#include "platform/clock.h"
#include "session/device_session.h"

namespace vk {
namespace {

// Next may go on: the line is online, or its status is unknown (the user
// has been warned; a handheld that always reports 255 must not be stuck).
bool nextMayGoOn(uint8_t ac) {
  return ac == kAcOnline || ac == kAcUnknown;
}

}  // namespace

bool DeviceSession::readPower(PowerStatus* status) {
  return rapi_.getSystemPowerStatusEx(status, true);
}

// Online goes on at once. Offline and unknown show the Power warning page;
// a status that cannot be read, before the page or on its Next, is a link
// failure (the caller shows Error 101).
int DeviceSession::checkDevicePower() {
  PowerStatus status;
  readPower(&status);  // the first answer may be stale
  if (!readPower(&status)) return kPowerUnreadable;
  if (status.acLineStatus() == kAcOnline) return kPowerGoOn;

  bool unreadableOnNext = false;
  auto nextAllowed = [this, &unreadableOnNext] {
    PowerStatus now;
    if (!readPower(&now)) {
      unreadableOnNext = true;
      return true;  // the page ends; the run ends on Error 101
    }
    return nextMayGoOn(now.acLineStatus());
  };
  ui_.setPowerNextEnabled(nextMayGoOn(status.acLineStatus()));
  startPowerPoll();
  int page = ui_.showPowerWarningPage(nextAllowed);
  stopPowerPoll();
  if (unreadableOnNext) return kPowerUnreadable;
  return page == 0 ? kPowerGoOn : kPowerCancelled;
}

bool DeviceSession::powerPollShouldEnd() const {
  return state_.stopRequested || endPowerPoll_;
}

// The poll runs while the Power warning page shows and ends with it (or
// with stopRequested, or with the session). Each read fills a record of its
// own.
void DeviceSession::startPowerPoll() {
  if (powerPoll_.joinable()) return;
  endPowerPoll_ = false;
  powerPollWake_.reset();
  powerPoll_ = std::thread([this] {
    PowerStatus status;
    readPower(&status);
    while (!powerPollShouldEnd()) {
      powerPollWake_.wait(session::kPowerPollMs);
      if (powerPollShouldEnd()) break;
      if (readPower(&status)) ui_.setPowerNextEnabled(nextMayGoOn(status.acLineStatus()));
    }
  });
}

void DeviceSession::stopPowerPoll() {
  endPowerPoll_ = true;
  powerPollWake_.set();
  if (powerPoll_.joinable()) powerPoll_.join();
}

}  // namespace vk
