// The Power warning page (Warning 111): a poller thread enables Next while
// the handheld's AC line is online; Next ends the page only when the flow
// agrees.
#pragma once

#include <memory>

#include "ui/win32/page_dialog.h"
#include "wizard/power_poller.h"

namespace vk {

class Win32PowerWarningPage : public PageDialog {
 public:
  Win32PowerWarningPage(HINSTANCE instance, const PowerWarningPage& page)
      : PageDialog(instance, page.content), page_(page) {}

  PageChoice choose();

 protected:
  void onInit() override;
  void onCommand(int command) override;
  void onEnd() override { poller_.reset(); }

 private:
  const PowerWarningPage& page_;
  std::unique_ptr<PowerPoller> poller_;
};

}  // namespace vk
