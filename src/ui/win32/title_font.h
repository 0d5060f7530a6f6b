// The title fonts of the pages: a heavy one for error and warning pages, a
// bold one (the page's own font at weight 700) for information pages.
#pragma once

#include <windows.h>

namespace vk {

enum class TitleFontKind { heavy, bold };

// A font made from the page's font description, owned by the caller; null
// when the page's description cannot be read (the page's font then stays).
HFONT createTitleFont(HWND page, TitleFontKind kind);

}  // namespace vk
