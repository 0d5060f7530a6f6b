// The Wait box: a captionless page (template 122) with one text, run
// modally on a thread of its own so that it stays responsive while the main
// thread blocks in long checks. The patch tool's box blinks its text.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace vk {

// The close-wait-box message (WM_USER + 50).
constexpr UINT kCloseWaitBoxMessage = WM_USER + 50;

// The box's timer that blinks the text.
constexpr UINT_PTR kBlinkTimer = 3;

// A blinking text: shown for `shownMs`, then empty for `hiddenMs`, over and
// over (nominal times, scaled by the process's time scale). A repaint sets
// the text again without changing the phase.
struct WaitBoxBlink {
  uint32_t shownMs;
  uint32_t hiddenMs;
};

class WaitBox {
 public:
  WaitBox(HINSTANCE instance, int templateId, int textControl,
          std::optional<WaitBoxBlink> blink = std::nullopt)
      : instance_(instance), templateId_(templateId), textControl_(textControl), blink_(blink) {}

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
  void startBlink(HWND window);
  void blink(HWND window);

  HINSTANCE instance_;
  int templateId_;
  int textControl_;
  std::optional<WaitBoxBlink> blink_;
  bool textHidden_ = false;  // the blink's phase; only the box's thread uses it
  std::string text_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<bool> running_{false};
};

}  // namespace vk
