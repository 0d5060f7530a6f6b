#include "flash/protocol.h"

#include <fmt/format.h>

#include "flash/hex_text.h"

namespace vk::protocol {

std::string identityRequest() {
  return readRequest(kIdentityAddress, kIdentityRequestLength);
}

std::string readRequest(uint32_t address, uint32_t length) {
  return fmt::format("rbmc {} {:x} {:x}\r", kIdentityFileName, address, length);
}

std::string eraseRangeCommand(uint32_t address, uint32_t length) {
  return fmt::format("erase {:x} {:x}\r", address, length);
}

std::string eraseCommand(uint32_t length) {
  return fmt::format("erase 00024000 {:x}\r\n", length);
}

std::string writeRequest(uint32_t address, uint32_t length) {
  return fmt::format("wdata {:x} {:x}\r", address, length);
}

std::optional<uint32_t> parseAddressText(std::string_view text) {
  constexpr size_t kAddressDigits = 8;
  return parseHexDigits(text, kAddressDigits);
}

std::string markCommand(uint32_t position) {
  return fmt::format("shmsg e {:x} \"*\"\r", position);
}

}  // namespace vk::protocol
