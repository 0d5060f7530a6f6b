#include "ui/win32/wait_box.h"

#include <chrono>

#include "platform/clock.h"
#include "ui/win32/window_centre.h"

namespace vk {
namespace {

constexpr DWORD kCloseCheckMs = 10;
constexpr INT_PTR kEndedByClose = 1;
constexpr INT_PTR kEndedByCancel = 2;

// A timer's wall-clock period for a nominal time; never 0 (which the system
// would raise to its minimum anyway).
UINT timerPeriod(uint32_t nominalMs) {
  const auto wall = std::chrono::ceil<std::chrono::milliseconds>(scaled(nominalMs)).count();
  return wall < 1 ? 1u : static_cast<UINT>(wall);
}

}  // namespace

void WaitBox::show(const std::string& text) {
  if (running_.exchange(true)) return;
  text_ = text;
  HANDLE handle = CreateThread(nullptr, 0, thread, this, 0, nullptr);
  if (handle == nullptr) {
    running_ = false;
    return;
  }
  CloseHandle(handle);
}

void WaitBox::close() {
  // A box whose thread has started but whose window does not exist yet is
  // waited for, so that a close right after a show is never lost.
  while (running_.load() && window_.load() == nullptr) Sleep(kCloseCheckMs);
  HWND box = window_.load();
  if (box != nullptr) SendMessageA(box, kCloseWaitBoxMessage, 0, 0);
  while (running_.load()) Sleep(kCloseCheckMs);
}

DWORD WINAPI WaitBox::thread(void* self) {
  auto* box = static_cast<WaitBox*>(self);
  DialogBoxParamA(box->instance_, MAKEINTRESOURCEA(box->templateId_), nullptr, dialogProc,
                  reinterpret_cast<LPARAM>(box));
  box->window_ = nullptr;
  box->running_ = false;
  return 0;
}

INT_PTR CALLBACK WaitBox::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrA(window, DWLP_USER, lParam);
  auto* box = reinterpret_cast<WaitBox*>(GetWindowLongPtrA(window, DWLP_USER));
  return box == nullptr ? FALSE : box->handle(window, message, wParam);
}

INT_PTR WaitBox::handle(HWND window, UINT message, WPARAM wParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextA(window, textControl_, text_.c_str());
      centreWindow(window);
      SetForegroundWindow(window);
      startBlink(window);
      window_ = window;
      return TRUE;
    case WM_TIMER:
      if (wParam == kBlinkTimer) blink(window);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      BeginPaint(window, &paint);
      SetDlgItemTextA(window, textControl_, text_.c_str());
      EndPaint(window, &paint);
      return FALSE;
    }
    case kCloseWaitBoxMessage:
      EndDialog(window, kEndedByClose);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndDialog(window, kEndedByClose);
      if (LOWORD(wParam) == IDCANCEL) EndDialog(window, kEndedByCancel);
      return TRUE;
    default:
      return FALSE;
  }
}

void WaitBox::startBlink(HWND window) {
  textHidden_ = false;
  if (blink_) SetTimer(window, kBlinkTimer, timerPeriod(blink_->shownMs), nullptr);
}

void WaitBox::blink(HWND window) {
  if (!blink_) return;
  textHidden_ = !textHidden_;
  SetDlgItemTextA(window, textControl_, textHidden_ ? "" : text_.c_str());
  // Setting the timer again replaces its period.
  SetTimer(window, kBlinkTimer, timerPeriod(textHidden_ ? blink_->hiddenMs : blink_->shownMs),
           nullptr);
}

}  // namespace vk
