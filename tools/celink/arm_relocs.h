// ARM relocations of ARM-state code: patches one field of a placed section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_buffer.h"

namespace celink {

struct RelocationSite {
  Bytes* section = nullptr;  // contents of the placed section
  uint32_t offset = 0;       // of the field within the section
  uint32_t rva = 0;          // of the field in the image
};

struct RelocationTarget {
  uint32_t rva = 0;  // of the symbol in the image
  bool thumb = false;
};

// Applies relocation `type`; absolute fields are added to `fixups` (their
// RVAs) for the base relocations. False, with `error`, for a type not handled
// or a target out of reach.
bool applyArmRelocation(uint32_t type, const RelocationSite& site, const RelocationTarget& target,
                        uint32_t imageBase, std::vector<uint32_t>& fixups, std::string& error);

}  // namespace celink
