// Drives a modal page from a second thread, as a user would: finds the
// page once it shows, clicks its buttons and reads its controls. A page
// that never shows ends the test program (the page call would block).
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace vk::test {

constexpr DWORD kPageShowLimitMs = 10000;
constexpr DWORD kPollMs = 10;

struct PageSearch {
  int control;
  HWND found = nullptr;
};

inline BOOL CALLBACK matchPage(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<PageSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
      std::string(className) == "#32770" && GetDlgItem(window, search->control) != nullptr) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The shown page of this process that holds `control`.
inline HWND waitForPage(int control) {
  for (DWORD waited = 0; waited < kPageShowLimitMs; waited += kPollMs) {
    PageSearch search{control};
    EnumWindows(matchPage, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(kPollMs);
  }
  std::fprintf(stderr, "no page with control %d showed within %lu ms\n", control,
               static_cast<unsigned long>(kPageShowLimitMs));
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

inline void click(HWND page, int control) {
  SendMessageA(GetDlgItem(page, control), BM_CLICK, 0, 0);
}

// A command as a hidden button or a key would send it.
inline void command(HWND page, int control) {
  PostMessageA(page, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), 0);
}

inline std::string textOf(HWND page, int control) {
  char text[1024] = {};
  GetDlgItemTextA(page, control, text, sizeof text);
  return text;
}

inline bool enabled(HWND page, int control) {
  return IsWindowEnabled(GetDlgItem(page, control)) != FALSE;
}

// Runs `show` (which blocks while the page is up) on this thread and
// `drive` on a second one, once the page holding `control` shows.
template <class Show>
auto drivePage(int control, const std::function<void(HWND)>& drive, Show show) {
  std::thread driver([&] { drive(waitForPage(control)); });
  auto result = show();
  driver.join();
  return result;
}

}  // namespace vk::test
