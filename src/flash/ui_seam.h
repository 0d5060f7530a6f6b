// What the engine asks of the front end: the wizard shows pages and closes
// its main window, vkflash prints one line and sets its exit code, tests
// record the calls. The engine never draws anything itself.
#pragma once

#include <functional>
#include <string>

#include "flash/error_codes.h"

namespace vk {

class FlowUi {
 public:
  virtual ~FlowUi() = default;
  virtual void showErrorPage(ErrorPage page) = 0;
  // The main window is asked to close (the run ends).
  virtual void requestClose() = 0;
  // The progress page, if showing, is hidden before an error page.
  virtual void hideProgressPage() {}
  // The Wait box covers long checks (the checksum pass).
  virtual void showWaitBox() {}
  virtual void closeWaitBox() {}

  // The Power warning page (Warning 111), modal, with Next and Cancel: 0 when
  // it ended through Next, 1 through Cancel. When the user presses Next the
  // page calls `nextAllowed` and ends only when it returns true. While it
  // shows, the session's power poll calls setPowerNextEnabled from its own
  // thread. A front end without the page cancels.
  virtual int showPowerWarningPage(const std::function<bool()>& nextAllowed) {
    (void)nextAllowed;
    return 1;
  }
  virtual void setPowerNextEnabled(bool enabled) { (void)enabled; }

  // The text of UI string `stringId` (a language's display name); empty when
  // the front end has no string table.
  virtual std::string uiText(int stringId) const {
    (void)stringId;
    return {};
  }
};

// A front end that ignores every request (for callers that only need results).
class SilentUi : public FlowUi {
 public:
  void showErrorPage(ErrorPage) override {}
  void requestClose() override {}
};

}  // namespace vk
