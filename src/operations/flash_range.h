// Flash addresses and lengths as the user gives them ("0x20000" or "131072"),
// and the range they make checked against the flash before anything is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk {

// The handheld reports its flash size in 8 bits.
constexpr unsigned kLargestFlashMB = 255;

struct FlashRange {
  uint32_t address = 0;
  uint32_t length = 0;
  uint64_t end() const { return uint64_t{address} + length; }
};

// "0x" (or "0X") and up to eight hexadecimal digits, or decimal digits up to
// 4294967295; nothing for any other text (signs, blanks, suffixes).
std::optional<uint32_t> parseFlashNumber(std::string_view text);

// The flash size in bytes: `flashMB` (-1: not given, then the largest a
// handheld reports).
uint64_t flashBytesFor(int flashMB);

// Empty when the range has bytes and ends inside the flash; else the reason.
std::string rangeProblem(const FlashRange& range, int flashMB);

// "0x2c000": an address or length in JSON and records.
std::string hexAddress(uint64_t value);

// "0x0002C000": an address in a message, in the progress lines' format.
std::string addressText(uint64_t value);

// "0x00020000-0x00023FFF": the bytes from `address` up to (not including)
// `end` in a message, first and last address as the progress lines show them.
std::string rangeText(uint64_t address, uint64_t end);

}  // namespace vk
