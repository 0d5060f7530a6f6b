// Centres a window on the screen, keeping its size.
#pragma once

#include <windows.h>

namespace vk {

// Moves `window` without repainting to ((screen width - window width) / 2,
// (screen height - window height) / 2), integer division.
void centreWindow(HWND window);

}  // namespace vk
