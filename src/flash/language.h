// The three-letter language codes shared by image headers, the bootloader's
// identity record and the device data.
#pragma once

#include <array>
#include <string_view>

namespace vk {

struct LanguageInfo {
  const char* code;
  const char* englishName;
  int displayNameString;  // UI string ID of the display name, 0 when none
};

extern const std::array<LanguageInfo, 11> kLanguages;

// The table row whose code equals `code` ignoring case, or nullptr.
const LanguageInfo* findLanguage(std::string_view code);

// Whole-text comparison ignoring ASCII case.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace vk
