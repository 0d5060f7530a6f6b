#include "flash/hex_text.h"

namespace vk {
namespace {

constexpr uint32_t kHexRadix = 16;
constexpr int kHexLetterBase = 10;

}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + kHexLetterBase;
  if (c >= 'a' && c <= 'f') return c - 'a' + kHexLetterBase;
  return -1;
}

std::optional<uint32_t> parseHexDigits(std::string_view text, size_t maxDigits) {
  if (text.size() > maxDigits) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int digit = hexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * kHexRadix + static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace vk
