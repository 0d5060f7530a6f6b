#include "ui/win32/page_dialog.h"

#include "ui/win32/banner_art.h"
#include "ui/win32/title_font.h"
#include "ui/win32/window_centre.h"

namespace vk {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

PageDialog* pageOf(HWND window) {
  return reinterpret_cast<PageDialog*>(GetWindowLongPtrA(window, DWLP_USER));
}

}  // namespace

HBRUSH PageBrush::get() {
  if (brush_ == nullptr) brush_ = CreateSolidBrush(GetSysColor(kPageBackgroundColour));
  return brush_;
}

void PageBrush::release() {
  if (brush_ == nullptr) return;
  DeleteObject(brush_);
  brush_ = nullptr;
}

INT_PTR PageDialog::run() {
  return DialogBoxParamA(instance_, MAKEINTRESOURCEA(content_.page), nullptr, dialogProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK PageDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    auto* page = reinterpret_cast<PageDialog*>(lParam);
    page->window_ = window;
  }
  PageDialog* page = pageOf(window);
  return page == nullptr ? FALSE : page->handle(message, wParam, lParam);
}

INT_PTR PageDialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialise();
      return TRUE;
    case WM_PAINT:
      paint();
      return FALSE;
    case WM_CTLCOLORSTATIC:
      return colourControl(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_COMMAND:
      onCommand(LOWORD(wParam));
      return TRUE;
    case kPageMsgEnableNext:
      setButtonEnabled(kButtonNext, wParam != 0);
      return TRUE;
    case kPageMsgEnd:
      end(static_cast<INT_PTR>(wParam));
      return TRUE;
    default:
      return onMessage(message, wParam, lParam) ? TRUE : FALSE;
  }
}

void PageDialog::initialise() {
  if (!content_.caption.empty()) SetWindowTextA(window_, content_.caption.c_str());
  for (const ControlText& text : content_.texts) {
    if (text.control == kControlStaticUnnamed) continue;  // set below: GetDlgItem(-1) is ambiguous
    SetDlgItemTextA(window_, text.control, text.text.c_str());
  }
  if (const std::string* unnamed = content_.textOf(kControlStaticUnnamed)) {
    // The one unnamed text of a page that has a text for it is its first
    // static without an ID that holds no picture.
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (GetDlgCtrlID(child) == static_cast<int>(static_cast<WORD>(kControlStaticUnnamed)) &&
          (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP) {
        SetWindowTextA(child, unnamed->c_str());
        break;
      }
    }
  }
  if (content_.titleFont != TitleFont::none) {
    titleFont_ =
        createTitleFont(window_, content_.titleFont == TitleFont::heavy ? TitleFontKind::heavy
                                                                        : TitleFontKind::bold);
    if (titleFont_ != nullptr) {
      SendDlgItemMessageA(window_, content_.titleControl, WM_SETFONT,
                          reinterpret_cast<WPARAM>(titleFont_), TRUE);
    }
  }
  if (!content_.colours.empty()) brush_.get();
  applyButtonStates();
  onInit();
  centreWindow(window_);
  SetForegroundWindow(window_);
  PostMessageA(window_, kPageMsgStarted, 0, 0);
}

void PageDialog::applyButtonStates() {
  for (const ButtonState& state : content_.buttons) {
    HWND button = GetDlgItem(window_, state.control);
    if (button == nullptr) continue;
    EnableWindow(button, state.enabled ? TRUE : FALSE);
    ShowWindow(button, state.visible ? SW_SHOW : SW_HIDE);
  }
}

void PageDialog::setButtonEnabled(int control, bool enabled) {
  HWND button = GetDlgItem(window_, control);
  if (button != nullptr) EnableWindow(button, enabled ? TRUE : FALSE);
}

INT_PTR PageDialog::colourControl(HDC dc, HWND control) {
  const int id = GetDlgCtrlID(control);
  for (const ControlColour& colour : content_.colours) {
    if (colour.control != id) continue;
    if (colour.colour == TextColour::redText) {
      SetTextColor(dc, kRed);
      SetBkColor(dc, GetSysColor(kPageBackgroundColour));
    } else {
      SetBkColor(dc, kRed);
    }
    return reinterpret_cast<INT_PTR>(brush_.get());
  }
  return FALSE;
}

void PageDialog::paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window_, &paint);
  onPaint(dc);
  EndPaint(window_, &paint);
}

void PageDialog::onPaint(HDC dc) {
  drawBanner(dc);
}

void PageDialog::end(INT_PTR result) {
  if (ended_) return;
  ended_ = true;
  onEnd();
  if (titleFont_ != nullptr) {
    DeleteObject(titleFont_);
    titleFont_ = nullptr;
  }
  brush_.release();
  EndDialog(window_, result);
}

}  // namespace vk
