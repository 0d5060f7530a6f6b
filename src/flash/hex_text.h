// Hexadecimal texts as the bootloader and the image header write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vk {

// 0-15 for "0"-"9", "A"-"F", "a"-"f"; -1 for any other character.
int hexDigitValue(char c);

// The value of a text of hexadecimal digits only, at most `maxDigits` of
// them; an empty text is 0. Nothing for any other text.
std::optional<uint32_t> parseHexDigits(std::string_view text, size_t maxDigits);

}  // namespace vk
