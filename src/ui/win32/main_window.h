// The invisible main window that carries a run: its class, its creation
// (the whole run happens in the creation handler), its end by WM_CLOSE and
// the message loop that follows.
#pragma once

#include <windows.h>

#include <functional>

namespace vk {

struct MainWindowSetup {
  const char* className;  // also the title
  int iconId;
  int bannerId;
  // The run, called from the creation handler with the main window.
  std::function<void(HWND)> run;
  // Called after the run and again after the window's destruction (which
  // the run's end by WM_CLOSE normally brings about inside the run); may be
  // empty.
  std::function<void()> endStep;
};

// Registers the class, creates the window (the run happens inside), and
// returns false when another top-level window of the class exists or the
// creation handler did not record the window.
bool createMainWindow(HINSTANCE instance, int showCommand, const MainWindowSetup& setup);

// Get, translate, dispatch until the quit message; returns its code.
int runMessageLoop();

// Ends the run: sends WM_CLOSE to the main window (synchronously).
void endRun(HWND mainWindow);

}  // namespace vk
