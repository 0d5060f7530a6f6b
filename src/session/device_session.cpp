#include "session/device_session.h"

#include <algorithm>

#include "platform/desktop_time.h"

namespace vk {
namespace {

std::vector<uint8_t> desktopClockInput() {
  TimeZoneRecord zone = desktopTimeZone();
  SystemTimeRecord now = desktopUtcTime();
  std::vector<uint8_t> input(zone.size() + now.size());
  std::copy(zone.begin(), zone.end(), input.begin());
  std::copy(now.begin(), now.end(), input.begin() + static_cast<std::ptrdiff_t>(zone.size()));
  return input;
}

}  // namespace

DeviceSession::DeviceSession(RemoteApi& rapi, SettingsStore& settings, ProcessControl& processes,
                             FlowUi& ui, WizardState& state)
    : rapi_(rapi),
      settings_(settings),
      processes_(processes),
      ui_(ui),
      state_(state),
      clockSource_(desktopClockInput) {}

DeviceSession::~DeviceSession() {
  stopPowerPoll();
}

}  // namespace vk
