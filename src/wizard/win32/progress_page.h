// The Progress page: captionless, the wait cursor, the bar and percentage
// moved by the update's threads through a ProgressDisplay whose calls are
// posted to the page's own thread.
#pragma once

#include <atomic>

#include "ui/win32/page_dialog.h"

namespace vk {

class Win32ProgressDisplay : public ProgressDisplay {
 public:
  void attach(HWND page) { page_ = page; }
  void detach() { page_ = nullptr; }

  void resetBar(uint32_t maximum) override;
  void setPercent(int percent) override;
  void hide() override;
  void end(int result) override;

 private:
  void post(UINT message, WPARAM wParam);
  std::atomic<HWND> page_{nullptr};
};

class Win32ProgressPage : public PageDialog {
 public:
  Win32ProgressPage(HINSTANCE instance, const ProgressPage& page)
      : PageDialog(instance, page.content), page_(page) {}

 protected:
  bool onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onPaint(HDC) override {}  // no banner
  void onEnd() override { display_.detach(); }

 private:
  const ProgressPage& page_;
  Win32ProgressDisplay display_;
};

}  // namespace vk
