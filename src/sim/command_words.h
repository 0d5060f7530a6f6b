// Parsing helpers for the bootloader's command lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk::sim {

// The space-separated words of `text`.
std::vector<std::string> splitWords(const std::string& text);

// A hexadecimal number of 1 to 8 digits, either case, nothing else.
bool parseHex32(const std::string& text, uint32_t* value);

}  // namespace vk::sim
