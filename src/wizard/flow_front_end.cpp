#include "wizard/flow_front_end.h"

#include "flash/flash_engine.h"
#include "session/device_session.h"
#include "wizard/display_names.h"
#include "wizard/power_poller.h"

namespace vk {

FlowFrontEnd::FlowFrontEnd(WizardState& state, PageHost& host, const PageContents& contents)
    : state_(state), host_(host), contents_(contents) {}

void FlowFrontEnd::showErrorPage(ErrorPage page) {
  showError(static_cast<int>(page));
}

void FlowFrontEnd::showError(int number) {
  if (errorShown_.exchange(true)) return;
  ending_ = true;
  beforeError(number);
  host_.showError(errorContent(number));
  afterError(number);
}

ErrorPageContent FlowFrontEnd::errorContent(int number) const {
  switch (number) {
    case static_cast<int>(ErrorPage::incompatibleImage):
      return contents_.incompatibleImage(deviceLines(), imageLines(), state_.modelMismatch,
                                         state_.languageMismatch);
    case static_cast<int>(ErrorPage::imageTooLarge):
      return contents_.imageTooLarge(state_.imageSizeKB, state_.device.flashSizeMB);
    default:
      return contents_.error(number);
  }
}

// No other page stays up beside an error page. Error 113 lets go of the
// link's port before the synchronisation service is started again, which
// needs the port.
void FlowFrontEnd::beforeError(int number) {
  closeWaitBoxFully();
  hideProgressPage();
  if (number == static_cast<int>(ErrorPage::updateFailed) && engine_) {
    state_.stopRequested = true;
    engine_->link().shutdown();
  }
}

// What the pages do as they end: Error 100 clears its flags and closes the
// link's port, Error 113 restarts the synchronisation service.
void FlowFrontEnd::afterError(int number) {
  if (number == static_cast<int>(ErrorPage::incompatibleImage)) {
    state_.modelMismatch = false;
    state_.languageMismatch = false;
    if (engine_) engine_->link().closePort();
  }
  if (number == static_cast<int>(ErrorPage::updateFailed) && session_)
    session_->restartActiveSync();
}

void FlowFrontEnd::requestClose() {
  ending_ = true;
  if (engine_) engine_->endProgressPage(kPageClosed);
}

void FlowFrontEnd::hideProgressPage() {
  withDisplay([](ProgressDisplay& display) { display.hide(); });
}

void FlowFrontEnd::showWaitBox() {
  std::lock_guard<std::mutex> lock(waitBoxMutex_);
  if (waitBoxDepth_++ == 0) host_.showWaitBox(contents_.waitBox());
}

void FlowFrontEnd::closeWaitBox() {
  std::lock_guard<std::mutex> lock(waitBoxMutex_);
  if (waitBoxDepth_ == 0) return;
  if (--waitBoxDepth_ == 0) host_.closeWaitBox();
}

void FlowFrontEnd::closeWaitBoxFully() {
  std::lock_guard<std::mutex> lock(waitBoxMutex_);
  if (waitBoxDepth_ == 0) return;
  waitBoxDepth_ = 0;
  host_.closeWaitBox();
}

// The page's own poller mirrors what the session's power poll reports.
int FlowFrontEnd::showPowerWarningPage(const std::function<bool()>& nextAllowed) {
  PowerWarningPage page;
  page.content = contents_.powerWarning();
  page.pollPower = [this]() -> std::optional<uint8_t> {
    int line = powerLine_;
    if (line == kNoPowerReading) return std::nullopt;
    return static_cast<uint8_t>(line);
  };
  page.nextEndsPage = nextAllowed;
  return host_.showPowerWarning(page) == PageChoice::next ? 0 : 1;
}

void FlowFrontEnd::setPowerNextEnabled(bool enabled) {
  powerLine_ = enabled ? kAcLineOnline : 0;
}

std::string FlowFrontEnd::uiText(int stringId) const {
  return contents_.text(stringId);
}

void FlowFrontEnd::progressReset() {
  resetBar(100);
}

void FlowFrontEnd::progress(int percent) {
  withDisplay([percent](ProgressDisplay& display) { display.setPercent(percent); });
}

void FlowFrontEnd::handheldRefused() {
  endFailedDownload();
}

void FlowFrontEnd::linkLost() {
  endFailedDownload();
}

void FlowFrontEnd::downloadEnded(bool finished) {
  if (!finished) endFailedDownload();
}

// The Progress page ends at once; nothing would end it but the watchdog,
// which every byte of a chatty line re-arms.
void FlowFrontEnd::endFailedDownload() {
  if (engine_) engine_->endProgressPage(kPageDownloadFailed);
}

void FlowFrontEnd::resetBar(uint32_t maximum) {
  withDisplay([maximum](ProgressDisplay& display) { display.resetBar(maximum); });
}

void FlowFrontEnd::attachDisplay(ProgressDisplay* display) {
  std::lock_guard<std::mutex> lock(displayMutex_);
  display_ = display;
}

void FlowFrontEnd::withDisplay(const std::function<void(ProgressDisplay&)>& action) {
  std::lock_guard<std::mutex> lock(displayMutex_);
  if (display_) action(*display_);
}

IdentityLines FlowFrontEnd::deviceLines() const {
  const DeviceIdentity& device = state_.device;
  return {device.modelId, device.romVersion, displayNameOfCode(device.languageCode)};
}

IdentityLines FlowFrontEnd::imageLines() const {
  return {state_.image.modelId, state_.image.versionText,
          displayNameOfImageLanguage(state_.languageName)};
}

}  // namespace vk
