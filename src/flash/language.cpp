#include "flash/language.h"

namespace vk {

const std::array<LanguageInfo, 11> kLanguages = {{
    {"ENG", "English", 11138},
    {"JPN", "Japanese", 11145},
    {"FRE", "French", 11139},
    {"GER", "German", 11140},
    {"ITA", "Italian", 11141},
    {"SPA", "Spanish", 11142},
    {"PTB", "Portuguese", 11181},
    {"POT", "Portuguese", 0},
    {"CHT", "TChinese", 11143},
    {"CHS", "SChinese", 11144},
    {"KOR", "Korea", 11191},
}};

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const LanguageInfo* findLanguage(std::string_view code) {
  for (const LanguageInfo& row : kLanguages) {
    if (equalsIgnoreCase(row.code, code)) return &row;
  }
  return nullptr;
}

}  // namespace vk
