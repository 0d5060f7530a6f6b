// A modal page from its dialog template. The base class puts a
// PageContent on the page (caption, texts, title font, colours, button
// states), centres it, paints the banner and ends it; the pages of both
// programs derive from it and add their commands.
#pragma once

#include <windows.h>

#include "ui/page_host.h"

namespace vk {

// Messages a page handles for its own use (posted from other threads).
enum PageMessage : UINT {
  kPageMsgEnableNext = WM_APP + 1,  // wParam: nonzero to enable button 1
  kPageMsgEnd = WM_APP + 2,         // wParam: the page's result
  kPageMsgStarted = WM_APP + 3,     // the page is up
};

// The colour red texts stand on: the page's own background, the dialog face
// colour. (The scroll-bar colour matched it only in the classic scheme; Wine
// and later schemes draw it lighter, a white box behind the text.)
constexpr int kPageBackgroundColour = COLOR_BTNFACE;

// A solid brush of the page's background colour. Each page owns its own,
// deletes it once when it ends and forgets it.
class PageBrush {
 public:
  ~PageBrush() { release(); }
  HBRUSH get();
  void release();

 private:
  HBRUSH brush_ = nullptr;
};

class PageDialog {
 public:
  PageDialog(HINSTANCE instance, const PageContent& content)
      : instance_(instance), content_(content) {}
  virtual ~PageDialog() = default;
  PageDialog(const PageDialog&) = delete;
  PageDialog& operator=(const PageDialog&) = delete;

  // Shows the page modally (no owner) and returns the value it ended with,
  // or -1 when the template could not be loaded.
  INT_PTR run();

 protected:
  // Commands the page reacts to; the base ignores all others.
  virtual void onCommand(int /*command*/) {}
  // Called once the texts are set, before the page is centred.
  virtual void onInit() {}
  // Draws the page's pictures into a paint already begun.
  virtual void onPaint(HDC dc);
  // Messages the base does not handle; return true when handled.
  virtual bool onMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return false; }
  // Called once when the page ends, before it closes.
  virtual void onEnd() {}

  // Ends the page with `result`: deletes its title font and brush.
  void end(INT_PTR result);
  void setButtonEnabled(int control, bool enabled);
  HWND window() const { return window_; }
  HINSTANCE instance() const { return instance_; }
  const PageContent& content() const { return content_; }

 private:
  static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
  void initialise();
  void applyButtonStates();
  INT_PTR colourControl(HDC dc, HWND control);
  void paint();

  HINSTANCE instance_;
  const PageContent& content_;
  HWND window_ = nullptr;
  HFONT titleFont_ = nullptr;
  PageBrush brush_;
  bool ended_ = false;
};

}  // namespace vk
