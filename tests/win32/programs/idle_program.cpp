// A stand-in for the synchronisation service's programs: it does nothing
// until it is ended, and ends by itself after a minute so that a failed test
// never leaves it behind.
//
// Usage: idle_program [--window TITLE]
//   --window TITLE  owns a (hidden) top-level window with this title
#include <windows.h>

#include <cstring>

namespace {

constexpr UINT kLifetimeMs = 60000;
constexpr int kEndedByItself = 3;
constexpr const char* kWindowClass = "VkIdleProgram";

int idle() {
  Sleep(kLifetimeMs);
  return kEndedByItself;
}

int idleWithWindow(const char* title) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA(kWindowClass, title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return idle();
  const DWORD end = GetTickCount() + kLifetimeMs;
  MSG message;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  return kEndedByItself;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--window") == 0) return idleWithWindow(argv[2]);
  return idle();
}
