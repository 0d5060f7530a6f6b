// The remote-API connection: the one initialisation record, the retried
// initialisation, and the probe that decides whether the handheld runs its
// operating system or sits in its bootloader.
#include "platform/clock.h"
#include "platform/debug_out.h"
#include "session/device_session.h"

namespace vk {

RapiResult DeviceSession::initOnce() {
  initRecord_.size = kRapiInitRecordSize;
  return rapi_.initEx(initRecord_);
}

void DeviceSession::initWithRetries() {
  for (int attempt = 1; attempt <= session::kInitAttempts; ++attempt) {
    if (rapiSucceeded(initOnce())) return;
    sleepMs(session::kInitRetryPauseMs);
  }
  debugOut("\r\n CeRapiInitEx failed; going on \r\n");
}

void DeviceSession::requestConnection() {
  initOnce();
}

void DeviceSession::closeConnection() {
  rapi_.uninit();
}

// Only a signalled event is a live connection: a failed wait (no connection
// was ever requested successfully) goes the time-out way.
bool DeviceSession::connectionUp() {
  return rapi_.waitForConnection(initRecord_, session::kConnectionWaitMs) ==
         ConnectionWait::signalled;
}

int DeviceSession::probeDeviceConnection(const DeviceProbeRoads& roads) {
  if (!state_.linkAnsweredAtStart) {
    if (connectionUp()) {
      deleteFlashSettings();
      readDeviceData();
      ui_.closeWaitBox();
      return 1;
    }
    if (!roads.bootloaderAnswers || !roads.bootloaderAnswers()) {
      ui_.showErrorPage(ErrorPage::noLink);
      rapi_.uninit();
      ui_.requestClose();
      return 0;
    }
  }
  return roads.resumeRoad ? roads.resumeRoad() : 0;
}

}  // namespace vk
