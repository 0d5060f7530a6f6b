// A page template created without showing it, for reading its controls,
// their styles and their places in dialog units.
#pragma once

#include <windows.h>

namespace vk::test {

inline INT_PTR CALLBACK inertProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// A page created without showing it, destroyed at the end of the scope.
class Template {
 public:
  explicit Template(int id)
      : window_(CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), nullptr,
                                   inertProc, 0)) {}
  ~Template() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HWND window() const { return window_; }
  LONG style(int control) const { return GetWindowLongA(GetDlgItem(window_, control), GWL_STYLE); }
  // A rectangle in dialog units, in the page's client pixels.
  // (Position and size are converted apart, as the page's creation does.)
  RECT units(int left, int top, int width, int height) const {
    RECT rect{left, top, width, height};
    MapDialogRect(window_, &rect);
    return RECT{rect.left, rect.top, rect.left + rect.right, rect.top + rect.bottom};
  }
  RECT rectOf(int control) const {
    RECT rect{};
    HWND child = GetDlgItem(window_, control);
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

 private:
  HWND window_;
};

}  // namespace vk::test
