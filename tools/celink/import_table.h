// The import section for functions imported by ordinal: import directory,
// lookup tables, address tables (filled by the loader) and library names; and
// the code thunks through which the library's calls reach the imports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_buffer.h"
#include "module_def.h"

namespace celink {

struct ImportSection {
  Bytes bytes;
  uint32_t directorySize = 0;       // the import directory starts the section
  uint32_t addressTableOffset = 0;  // all address tables, one block
  uint32_t addressTableSize = 0;
  std::vector<uint32_t> slotOffsets;  // per import (in definition order): its address slot
};

ImportSection buildImportSection(const std::vector<OrdinalImport>& imports, uint32_t sectionRva);

// One thunk: load the address slot's address, jump through it.
constexpr uint32_t kThunkSize = 12;
constexpr uint32_t kThunkSlotOffset = 8;  // the word that holds the slot's address
// `slotAddress` is the absolute address of the import's address slot.
void writeThunk(Bytes& code, uint32_t at, uint32_t slotAddress);

}  // namespace celink
