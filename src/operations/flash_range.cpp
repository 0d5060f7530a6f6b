#include "operations/flash_range.h"

#include <fmt/format.h>

#include "flash/hex_text.h"

namespace vk {
namespace {

constexpr size_t kMaxHexDigits = 8;
constexpr uint64_t kBytesPerMB = 1u << 20;

bool hasHexPrefix(std::string_view text) {
  return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

std::optional<uint32_t> parseDecimal(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return {};
  uint64_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return {};
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<uint32_t> parseFlashNumber(std::string_view text) {
  if (hasHexPrefix(text)) return parseHexDigits(text.substr(2), kMaxHexDigits);
  return parseDecimal(text);
}

uint64_t flashBytesFor(int flashMB) {
  return uint64_t(flashMB > 0 ? static_cast<unsigned>(flashMB) : kLargestFlashMB) * kBytesPerMB;
}

std::string rangeProblem(const FlashRange& range, int flashMB) {
  if (range.length == 0) return "the length is 0: nothing to read";
  uint64_t flash = flashBytesFor(flashMB);
  if (range.end() <= flash) return {};
  return fmt::format("{} lies past the end of the {} MB flash (its last address is {})",
                     rangeText(range.address, range.end()), flash / kBytesPerMB,
                     addressText(flash - 1));
}

std::string hexAddress(uint64_t value) {
  return fmt::format("0x{:x}", value);
}

std::string addressText(uint64_t value) {
  return fmt::format("0x{:08X}", value);
}

std::string rangeText(uint64_t address, uint64_t end) {
  return addressText(address) + "-" + addressText(end > address ? end - 1 : address);
}

}  // namespace vk
