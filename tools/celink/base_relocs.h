// The base relocation section: for each 4 KB page, a block of 16-bit entries
// naming the 32-bit words that hold absolute addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_buffer.h"

namespace celink {

// `fixups` are the RVAs of the words to adjust, in any order.
Bytes buildBaseRelocations(std::vector<uint32_t> fixups);

}  // namespace celink
