#include "flash/protocol.h"

#include <fmt/format.h>

namespace vk::protocol {

std::string identityRequest() {
  return fmt::format("rbmc {} {:x} 32\r", kIdentityFileName, kIdentityAddress);
}

std::string eraseCommand(uint32_t length) {
  return fmt::format("erase 00024000 {:x}\r\n", length);
}

std::string writeRequest(uint32_t address, uint32_t length) {
  return fmt::format("wdata {:x} {:x}\r", address, length);
}

std::string markCommand(uint32_t position) {
  return fmt::format("shmsg e {:x} \"*\"\r", position);
}

}  // namespace vk::protocol
