// Finds a control on the page another program shows and prints the screen
// position of its centre, so that a script can click it with real input.
// Usage: vkpage-probe.exe CONTROL_ID [--enabled] [--now]
// Waits (at most 30 s) until a visible dialog holds a visible control with
// that ID (and, with --enabled, until the control is enabled); prints "X Y"
// and exits 0, or exits 1 when none shows in time. With --now it looks once
// and does not wait.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kLimitMs = 30000;
constexpr DWORD kPollMs = 50;

struct Search {
  int control;
  bool mustBeEnabled;
  HWND found;
};

BOOL CALLBACK matchDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (!IsWindowVisible(window) || std::strcmp(className, "#32770") != 0) return TRUE;
  HWND control = GetDlgItem(window, search->control);
  if (control == nullptr || !IsWindowVisible(control)) return TRUE;
  if (search->mustBeEnabled && !IsWindowEnabled(control)) return TRUE;
  search->found = control;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CONTROL_ID [--enabled]\n", argv[0]);
    return 2;
  }
  Search search{std::atoi(argv[1]), false, nullptr};
  DWORD limitMs = kLimitMs;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--enabled") == 0) search.mustBeEnabled = true;
    if (std::strcmp(argv[i], "--now") == 0) limitMs = kPollMs;
  }
  for (DWORD waited = 0; waited < limitMs; waited += kPollMs) {
    EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      RECT rect{};
      GetWindowRect(search.found, &rect);
      std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
      return 0;
    }
    Sleep(kPollMs);
  }
  return 1;
}
