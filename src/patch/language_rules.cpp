#include "patch/language_rules.h"

#include "patch/patch_constants.h"

namespace vk {
namespace {

using namespace patch;

// The OEM test's codes, in the order they are looked for.
constexpr std::string_view kOemCodes[] = {"ENG", "JPN", "FRE", "GER", "ITA",
                                          "SPA", "PTB", "CHT", "CHS", "KOR"};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool isOemCode(std::string_view text) {
  for (std::string_view code : kOemCodes) {
    if (text == code) return true;
  }
  return false;
}

}  // namespace

std::string oemCodeOf(std::string_view line) {
  size_t marker = line.find(kOemMarker);
  if (marker == std::string_view::npos) return {};
  if (marker >= kCodeLength) {
    std::string_view candidate = line.substr(marker - kCodeLength, kCodeLength);
    if (isOemCode(candidate)) return std::string(candidate);
  }
  for (std::string_view code : kOemCodes) {
    if (contains(line, code)) return std::string(code);
  }
  return {};
}

bool isErasedReply(std::string_view line) {
  if (line.size() < kErasedFrom + kErasedLength) return false;
  for (char c : line.substr(kErasedFrom, kErasedLength)) {
    if (static_cast<unsigned char>(c) != 0xFF) return false;
  }
  return true;
}

}  // namespace vk
