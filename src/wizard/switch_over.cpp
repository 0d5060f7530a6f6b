// From the Ready page on: the power gate, the switch into the bootloader,
// the Progress page and the Completion page.
#include <thread>

#include "platform/clock.h"
#include "wizard/display_names.h"
#include "wizard/wizard_flow.h"

namespace vk {

// The AC power check; the Power warning page shows while the adapter is
// off and the status can be read.
WizardFlow::Step WizardFlow::powerGate() {
  switch (session_.checkDevicePower()) {
    case kPowerGoOn:
      return Step::switchOver;
    case kPowerUnreadable:
      frontEnd_.showError(static_cast<int>(ErrorPage::noLink));
      session_.closeConnection();
      return Step::end;
    default:
      return Step::end;
  }
}

WizardFlow::Step WizardFlow::switchOver() {
  session_.invokeWriteArea();
  frontEnd_.showWaitBox();
  session_.stopActiveSync();
  session_.closeConnection();
  sleepMs(kAfterRemoteSessionEndMs);
  // A dead link shows up as the Progress page's time-out.
  engine_->openBootloaderLink(config_.link);
  frontEnd_.closeWaitBox();
  runProgress([this] { engine_->runNormalWorker(); });
  if (state_.updateState != kUpdateAcknowledged) return fail(113);
  session_.deleteFlashSettings();
  showCompletion();
  return Step::end;
}

// Shows the Progress page: once it is up, the resume record is written and
// the engine's page runs `worker` on a thread of its own until the download
// ends, the watchdog fires or the run is closed.
int WizardFlow::runProgress(std::function<void()> worker) {
  ProgressPage page;
  page.content = contents_.progress(progressEstimateString(state_.device, state_.serialLink));
  std::thread runner;
  page.start = [&](ProgressDisplay& display) {
    frontEnd_.attachDisplay(&display);
    session_.saveFlashSettings();
    runner = std::thread([this, &display, &worker] {
      int result = engine_->runProgressPage(std::move(worker));
      // Late reports of the engine's threads find no page.
      frontEnd_.attachDisplay(nullptr);
      display.end(result);
    });
  };
  int result = host_.showProgress(page);
  if (runner.joinable()) runner.join();
  return result;
}

// After a written image the synchronisation service is started again and
// the connection asked for while the Completion page shows (it tells the
// user to leave the handheld be while its new system starts). Both ways
// out of the page then wait for the handheld to connect and set its clock;
// the session says on the debug output when it cannot be set.
void WizardFlow::showCompletion() {
  session_.restartActiveSync();
  session_.requestConnection();
  host_.showCompletion(contents_.completion());
  frontEnd_.showWaitBox();
  session_.setDeviceClockWhenConnected(kReconnectWaitMs);
  frontEnd_.closeWaitBoxFully();
}

}  // namespace vk
