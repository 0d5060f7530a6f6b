#include "patch/language_rules.h"

#include "patch/patch_constants.h"

namespace vk {
namespace {

using namespace patch;

// The OEM test's codes, in the order they are looked for.
constexpr std::string_view kOemCodes[] = {"ENG", "JPN", "FRE", "GER", "ITA",
                                          "SPA", "PTB", "CHT", "CHS", "KOR"};
// The identity record also accepts "POT".
constexpr std::string_view kIdentityOnlyCode = "POT";
constexpr std::string_view kModelNames[] = {"Lumo", "LUMO"};
constexpr std::string_view kKinds[] = {"WBT", "NBT"};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

template <size_t N>
bool containsAny(std::string_view text, const std::string_view (&parts)[N]) {
  for (std::string_view part : parts) {
    if (contains(text, part)) return true;
  }
  return false;
}

bool isOemCode(std::string_view text) {
  for (std::string_view code : kOemCodes) {
    if (text == code) return true;
  }
  return false;
}

std::string field(std::string_view line, size_t at, size_t length) {
  if (at >= line.size()) return {};
  return std::string(line.substr(at, length));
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

IdentityFields identityFieldsOf(std::string_view line) {
  bool usable = containsAny(line, kModelNames) && containsAny(line, kKinds) &&
                (containsAny(line, kOemCodes) || contains(line, kIdentityOnlyCode));
  if (!usable) return {};
  return {field(line, kModelAt, kModelLength), field(line, kKindAt, kKindLength),
          field(line, kLanguageAt, kCodeLength)};
}

}  // namespace vk
