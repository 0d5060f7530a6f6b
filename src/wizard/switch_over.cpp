// From the Ready page on: the power gate, the switch into the bootloader,
// the Progress page and the Completion page.
#include <thread>

#include "platform/clock.h"
#include "wizard/display_names.h"
#include "wizard/power_poller.h"
#include "wizard/wizard_flow.h"

namespace vk {

// The status is asked for twice; only the second answer counts.
WizardFlow::Step WizardFlow::powerGate() {
  session_.readAcLineStatus();
  std::optional<uint8_t> status = session_.readAcLineStatus();
  if (!status) {
    frontEnd_.showError(static_cast<int>(ErrorPage::noLink));
    session_.endRemoteSession();
    return Step::end;
  }
  if (*status == kAcLineOnline || *status == kAcLineUnknown) return Step::switchOver;
  return powerWarning();
}

WizardFlow::Step WizardFlow::powerWarning() {
  PowerWarningPage page;
  page.content = contents_.powerWarning();
  page.pollPower = [this] { return session_.readAcLineStatus(); };
  page.nextEndsPage = [this] {
    std::optional<uint8_t> status = session_.readAcLineStatus();
    return !status || *status == kAcLineOnline;
  };
  PageChoice choice = host_.showPowerWarning(page);
  return choice == PageChoice::next ? Step::switchOver : Step::end;
}

WizardFlow::Step WizardFlow::switchOver() {
  session_.invokeWriteArea();
  frontEnd_.showWaitBox();
  session_.stopActiveSync();
  session_.endRemoteSession();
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
    session_.saveFlashSettings(state_, deviceLanguageName());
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

// Both ways out of the page set the handheld's clock.
void WizardFlow::showCompletion() {
  host_.showCompletion(contents_.completion());
  session_.setDeviceClock();
}

}  // namespace vk
