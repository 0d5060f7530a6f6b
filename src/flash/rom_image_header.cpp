#include "flash/rom_image_header.h"

#include "flash/hex_text.h"

namespace vk {
namespace {

constexpr int kHexRadix = 16;

// The text of `count` bytes from `offset`, ending early at a zero byte.
std::string fieldText(const uint8_t (&bytes)[kHeaderSize], size_t offset, size_t count) {
  std::string text;
  for (size_t i = offset; i < offset + count && bytes[i] != 0; ++i) {
    text.push_back(static_cast<char>(bytes[i]));
  }
  return text;
}

// Byte 26 always counts; the following bytes up to 29 count for as long as
// none of them is the stop character. A stop character at byte 26 is the
// whole text (it ends the text as much as it starts it).
size_t checksumTextLength(const uint8_t (&bytes)[kHeaderSize]) {
  const auto stop = static_cast<uint8_t>(kChecksumStop);
  if (bytes[kChecksumOffset] == stop) return 1;
  size_t length = 1;
  while (length < kChecksumChars && bytes[kChecksumOffset + length] != stop) ++length;
  return length;
}

}  // namespace

RomImageHeader parseImageHeader(const uint8_t (&bytes)[kHeaderSize]) {
  RomImageHeader header;
  header.modelId = fieldText(bytes, kModelIdOffset, kModelIdChars);
  header.languageCode = fieldText(bytes, kLanguageOffset, kLanguageChars);
  header.versionText = fieldText(bytes, kVersionOffset, kVersionChars);
  header.checksumText = fieldText(bytes, kChecksumOffset, checksumTextLength(bytes));
  return header;
}

std::optional<uint16_t> parseChecksumText(std::string_view text) {
  unsigned value = 0;
  for (char c : text) {
    int digit = hexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * kHexRadix + static_cast<unsigned>(digit);
  }
  return static_cast<uint16_t>(value);
}

}  // namespace vk
