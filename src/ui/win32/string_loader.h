// Loads the UI strings from the program's string table, converted to the
// desktop's ANSI code page.
#pragma once

#include <windows.h>

#include "wizard/ui_strings.h"

namespace vk {

UiStrings::Loader resourceStringLoader(HINSTANCE instance);

}  // namespace vk
