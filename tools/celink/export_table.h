// The export section: export directory, address table, name pointers sorted
// by name, ordinals, and the names.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "byte_buffer.h"

namespace celink {

struct Export {
  std::string name;
  uint32_t rva = 0;
};

// Exports get ordinals from 1 in the order given.
Bytes buildExportSection(const std::string& library, const std::vector<Export>& exports,
                         uint32_t sectionRva);

}  // namespace celink
