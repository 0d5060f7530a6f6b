// What the engine asks of the front end: the wizard shows pages and closes
// its main window, vkflash prints one line and sets its exit code, tests
// record the calls. The engine never draws anything itself.
#pragma once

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
};

// A front end that ignores every request (for callers that only need results).
class SilentUi : public FlowUi {
 public:
  void showErrorPage(ErrorPage) override {}
  void requestClose() override {}
};

}  // namespace vk
