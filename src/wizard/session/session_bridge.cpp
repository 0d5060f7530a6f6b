#include "wizard/session/session_bridge.h"

namespace vk {

void SessionPages::showErrorPage(ErrorPage page) {
  host_.showError(contents_.error(exitCodeOf(page)));
}

SessionBridge::SessionBridge(RemoteApi& rapi, SettingsStore& settings, ProcessControl& processes,
                             PageHost& host, const PageContents& contents)
    : rapi_(rapi), settings_(settings), processes_(processes), pages_(host, contents) {}

void SessionBridge::bind(WizardState& state) {
  state_ = &state;
  session_ = std::make_unique<DeviceSession>(rapi_, settings_, processes_, pages_, state);
}

bool SessionBridge::loadFlashSettings(WizardState&) {
  return session_->loadFlashSettings() != 0;
}

void SessionBridge::saveFlashSettings(const WizardState&, const std::string& languageName) {
  state_->languageDisplayName = languageName;
  session_->saveFlashSettings();
}

bool SessionBridge::waitRemoteSession(uint32_t ms) {
  RapiInitRecord record = session_->initRecord();
  return rapi_.waitForConnection(record, ms) == ConnectionWait::signalled;
}

std::optional<DeviceData> SessionBridge::readDeviceData() {
  if (!session_->readDeviceData()) return std::nullopt;
  DeviceData data;
  data.modelId = state_->device.modelId;
  data.romVersion = state_->device.romVersion;
  data.languageCode = state_->device.languageCode;
  data.serialLink = state_->serialLink;
  data.flashSizeMB = state_->device.flashSizeMB;
  return data;
}

// The device data step has closed the connection, and a remote API call
// without one fails: each read opens its own.
std::optional<uint8_t> SessionBridge::readAcLineStatus() {
  std::lock_guard<std::mutex> lock(powerReads_);
  session_->requestConnection();
  PowerStatus status;
  const bool read = rapi_.getSystemPowerStatusEx(&status, true);
  session_->closeConnection();
  if (!read) return std::nullopt;
  return status.acLineStatus();
}

}  // namespace vk
