#include "wizard/win32/progress_page.h"

#include <commctrl.h>

#include <string>

namespace vk {
namespace {

constexpr int kPercentText = 1023;
constexpr int kProgressBar = 1020;

enum ProgressMessage : UINT {
  kMsgResetBar = WM_APP + 20,  // wParam: the bar's maximum
  kMsgSetPercent,              // wParam: the percentage
  kMsgHide,
};

}  // namespace

void Win32ProgressDisplay::post(UINT message, WPARAM wParam) {
  HWND page = page_.load();
  if (page != nullptr) PostMessageA(page, message, wParam, 0);
}

void Win32ProgressDisplay::resetBar(uint32_t maximum) {
  post(kMsgResetBar, maximum);
}
void Win32ProgressDisplay::setPercent(int percent) {
  post(kMsgSetPercent, static_cast<WPARAM>(percent));
}
void Win32ProgressDisplay::hide() {
  post(kMsgHide, 0);
}
void Win32ProgressDisplay::end(int result) {
  post(kPageMsgEnd, static_cast<WPARAM>(result));
}

bool Win32ProgressPage::onMessage(UINT message, WPARAM wParam, LPARAM) {
  HWND bar = GetDlgItem(window(), kProgressBar);
  switch (message) {
    case kPageMsgStarted:
      display_.attach(window());
      if (page_.start) page_.start(display_);
      return true;
    case kMsgResetBar:
      SendMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(wParam));
      SendMessageA(bar, PBM_SETPOS, 0, 0);
      SetDlgItemTextA(window(), kPercentText, "0");
      return true;
    case kMsgSetPercent:
      SendMessageA(bar, PBM_SETPOS, wParam, 0);
      SetDlgItemTextA(window(), kPercentText, std::to_string(wParam).c_str());
      return true;
    case kMsgHide:
      MoveWindow(window(), 0, 0, 0, 0, TRUE);
      return true;
    case WM_SETCURSOR:
      SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      SetWindowLongPtrA(window(), DWLP_MSGRESULT, TRUE);
      return true;
    default:
      return false;
  }
}

}  // namespace vk
