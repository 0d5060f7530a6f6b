#include "ui/win32/title_font.h"

#include <cstring>

namespace vk {
namespace {

constexpr LONG kHeavyHeight = 17;
constexpr LONG kHeavyWeight = 900;
constexpr LONG kBoldWeight = 700;
constexpr LONG kFallbackHeight = 13;
constexpr LONG kFallbackWeight = 200;
constexpr BYTE kVariableSwissPitch = VARIABLE_PITCH | FF_SWISS;

LOGFONTA fallbackFont() {
  LOGFONTA font{};
  font.lfHeight = kFallbackHeight;
  font.lfWeight = kFallbackWeight;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfPitchAndFamily = kVariableSwissPitch;
  return font;
}

}  // namespace

HFONT createTitleFont(HWND page, TitleFontKind kind) {
  HFONT pageFont = reinterpret_cast<HFONT>(SendMessageA(page, WM_GETFONT, 0, 0));
  LOGFONTA font = fallbackFont();
  if (pageFont != nullptr && GetObjectA(pageFont, sizeof font, &font) != sizeof font) {
    return nullptr;
  }
  if (kind == TitleFontKind::bold && pageFont != nullptr) {
    font.lfWeight = kBoldWeight;
    return CreateFontIndirectA(&font);
  }
  if (pageFont != nullptr) {
    font.lfHeight = kHeavyHeight;
    font.lfWeight = kHeavyWeight;
    std::strcpy(font.lfFaceName, "Arial");
  }
  return CreateFontIndirectA(&font);
}

}  // namespace vk
