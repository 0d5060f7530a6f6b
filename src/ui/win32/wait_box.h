// The Wait box: a captionless page (template 122) with one centred text,
// run modally on a thread of its own so that it stays responsive while the
// main thread blocks in long checks.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace vk {

// The close-wait-box message (WM_USER + 50).
constexpr UINT kCloseWaitBoxMessage = WM_USER + 50;

class WaitBox {
 public:
  WaitBox(HINSTANCE instance, int templateId, int textControl)
      : instance_(instance), templateId_(templateId), textControl_(textControl) {}

  // Starts the box's thread (its handle closed at once) showing `text`. A
  // box that already shows is left as it is.
  void show(const std::string& text);
  // Sends the close message to the box if one shows and waits until it has
  // ended.
  void close();
  // The box's window while it shows; null before and after.
  HWND window() const { return window_.load(); }

 private:
  static DWORD WINAPI thread(void* self);
  static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR handle(HWND window, UINT message, WPARAM wParam);

  HINSTANCE instance_;
  int templateId_;
  int textControl_;
  std::string text_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<bool> running_{false};
};

}  // namespace vk
