#include "ui/win32/main_window.h"

#include "ui/win32/banner_art.h"

namespace vk {
namespace {

// The window class's background: the system colour for window backgrounds.
constexpr INT_PTR kWindowBackground = COLOR_WINDOW + 1;

const MainWindowSetup* currentSetup = nullptr;
HWND recordedWindow = nullptr;

void runEndStep() {
  if (currentSetup->endStep) currentSetup->endStep();
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      recordedWindow = window;
      createBanner(reinterpret_cast<CREATESTRUCTA*>(lParam)->hInstance, currentSetup->bannerId);
      currentSetup->run(window);
      runEndStep();
      return 0;
    case WM_DESTROY:
      releaseBanner();
      PostQuitMessage(0);
      runEndStep();
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

bool registerClass(HINSTANCE instance, const MainWindowSetup& setup) {
  WNDCLASSA windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = mainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(setup.iconId));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(kWindowBackground);
  windowClass.lpszClassName = setup.className;
  return RegisterClassA(&windowClass) != 0;
}

}  // namespace

bool createMainWindow(HINSTANCE instance, int showCommand, const MainWindowSetup& setup) {
  if (FindWindowA(setup.className, nullptr) != nullptr) return false;  // one copy at a time
  registerClass(instance, setup);
  currentSetup = &setup;
  recordedWindow = nullptr;
  CreateWindowExA(0, setup.className, setup.className, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                  nullptr, instance, nullptr);
  if (recordedWindow == nullptr) return false;
  // The run normally destroyed the window already: these then act on nothing.
  ShowWindow(recordedWindow, showCommand);
  UpdateWindow(recordedWindow);
  return true;
}

int runMessageLoop() {
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

void endRun(HWND mainWindow) {
  if (mainWindow != nullptr) SendMessageA(mainWindow, WM_CLOSE, 0, 0);
}

}  // namespace vk
