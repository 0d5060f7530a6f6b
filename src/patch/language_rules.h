// The texts the check recognises in a reserved-area reply: the OEM code
// beside "JEX OEM", an erased block. Pure functions over one reply line.
#pragma once

#include <string>
#include <string_view>

namespace vk {

// The OEM code of a line that holds "JEX OEM": the three characters right
// before the first marker when they are one of the ten OEM codes, else the
// first of the ten (in table order) found anywhere in the line; empty when
// the line has no marker or no code.
std::string oemCodeOf(std::string_view line);

// The line's 512 characters from index 10 on are all 0xFF (an erased block).
bool isErasedReply(std::string_view line);

}  // namespace vk
