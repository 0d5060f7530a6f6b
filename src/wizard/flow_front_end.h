// The wizard's side of the engine's front-end seams: the engine's error
// pages, run-end requests, Wait box requests and progress reports become
// page-host calls. Error pages end the run: the first one is shown, any
// later request (from another thread, or the flow's own) is dropped, as the
// pages of a closing main window end without showing. A request to close
// the run is no error page: the page that tells why still shows.
// A download that gives up (a refusal, a lost link, its thread's failed end)
// ends the Progress page at once.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "flash/observer.h"
#include "flash/ui_seam.h"
#include "flash/wizard_state.h"
#include "ui/page_host.h"
#include "wizard/page_contents.h"

namespace vk {

class DeviceSession;
class FlashEngine;

class FlowFrontEnd : public FlowUi, public FlashObserver {
 public:
  FlowFrontEnd(WizardState& state, PageHost& host, const PageContents& contents);

  void setEngine(FlashEngine* engine) { engine_ = engine; }
  void setSession(DeviceSession* session) { session_ = session; }

  // FlowUi
  void showErrorPage(ErrorPage page) override;
  void requestClose() override;
  void hideProgressPage() override;
  void showWaitBox() override;
  void closeWaitBox() override;
  int showPowerWarningPage(const std::function<bool()>& nextAllowed) override;
  void setPowerNextEnabled(bool enabled) override;
  std::string uiText(int stringId) const override;

  // FlashObserver
  void progressReset() override;
  void progress(int percent) override;
  void handheldRefused() override;
  void linkLost() override;
  void downloadEnded(bool finished) override;

  // Shows error page `number` (100 to 117) unless the run is already ending.
  void showError(int number);
  // Closes the Wait box whatever the number of requests that opened it.
  void closeWaitBoxFully();

  // The Progress page's live controls while it shows, else nullptr.
  void attachDisplay(ProgressDisplay* display);
  void resetBar(uint32_t maximum);

  // An error page was shown or the run was asked to close.
  bool runEnding() const { return ending_; }

  // Identity lines of the handheld and the image for Confirm and Error 100.
  IdentityLines deviceLines() const;
  IdentityLines imageLines() const;

 private:
  ErrorPageContent errorContent(int number) const;
  void beforeError(int number);
  void afterError(int number);
  void endFailedDownload();
  void withDisplay(const std::function<void(ProgressDisplay&)>& action);

  WizardState& state_;
  PageHost& host_;
  DeviceSession* session_ = nullptr;
  const PageContents& contents_;
  FlashEngine* engine_ = nullptr;

  std::atomic<bool> ending_{false};
  std::atomic<bool> errorShown_{false};
  std::mutex waitBoxMutex_;
  int waitBoxDepth_ = 0;
  std::mutex displayMutex_;
  ProgressDisplay* display_ = nullptr;
  // The AC line as the session's power poll last saw it (nothing before).
  std::atomic<int> powerLine_{kNoPowerReading};
  static constexpr int kNoPowerReading = -1;
};

}  // namespace vk
