// Loads the UI strings from the program's string table, converted to the
// desktop's ANSI code page.
#pragma once

#include <windows.h>

#include "ui/string_loader.h"

namespace vk {

StringLoader resourceStringLoader(HINSTANCE instance);

}  // namespace vk
