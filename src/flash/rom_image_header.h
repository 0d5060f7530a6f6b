// The 32-byte text header at the start of a ROM image file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk {

constexpr size_t kHeaderSize = 32;

// Where the fields sit in the header. The bytes between them (13, 17, 25) and
// the last two (30, 31) are separators that nothing reads.
constexpr size_t kModelIdOffset = 0;
constexpr size_t kModelIdChars = 13;
constexpr size_t kLanguageOffset = 14;
constexpr size_t kLanguageChars = 3;
constexpr size_t kVersionOffset = 18;
constexpr size_t kVersionChars = 7;
constexpr size_t kChecksumOffset = 26;
constexpr size_t kChecksumChars = 4;
// Reading the checksum text stops before this character; at byte 26 it is
// taken as the whole (non-hexadecimal) text.
constexpr char kChecksumStop = '-';

struct RomImageHeader {
  std::string modelId;       // bytes 0-12
  std::string languageCode;  // bytes 14-16
  std::string versionText;   // bytes 18-24
  std::string checksumText;  // byte 26, then up to byte 29 while the next byte is not '-'
};

// Takes the fields out of the first 32 bytes of an image. Each field is a
// zero-terminated text: a zero byte inside a field ends it early.
RomImageHeader parseImageHeader(const uint8_t (&bytes)[kHeaderSize]);

// The checksum text read as hexadecimal ("0"-"9", "A"-"F", "a"-"f"; an empty
// text is 0). Nothing when a character is not a hexadecimal digit: such an
// image is invalid, whatever its contents sum to.
std::optional<uint16_t> parseChecksumText(std::string_view text);

}  // namespace vk
