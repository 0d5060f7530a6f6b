#include "wizard/win32/power_warning_page.h"

namespace vk {
namespace {

constexpr INT_PTR kEndedByNext = 1;
constexpr INT_PTR kEndedByCancel = 2;

}  // namespace

PageChoice Win32PowerWarningPage::choose() {
  return run() == kEndedByNext ? PageChoice::next : PageChoice::cancel;
}

void Win32PowerWarningPage::onInit() {
  if (!page_.pollPower) return;
  HWND page = window();
  // The poller posts: the page's thread joins it when the page ends.
  poller_ = std::make_unique<PowerPoller>(page_.pollPower, [page](bool online) {
    PostMessageA(page, kPageMsgEnableNext, online ? 1 : 0, 0);
  });
}

void Win32PowerWarningPage::onCommand(int command) {
  if (command == kButtonNext && (!page_.nextEndsPage || page_.nextEndsPage())) end(kEndedByNext);
  if (command == kButtonCancel) end(kEndedByCancel);
}

}  // namespace vk
