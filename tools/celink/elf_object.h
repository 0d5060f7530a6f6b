// An ELF32 little-endian ARM relocatable object, read into plain records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_buffer.h"

namespace celink {

struct ElfSection {
  std::string name;
  uint32_t type = 0;
  uint32_t flags = 0;
  uint32_t size = 0;
  uint32_t alignment = 1;
  Bytes data;  // empty for sections without file contents (.bss)
};

struct ElfSymbol {
  std::string name;
  uint32_t value = 0;
  uint16_t section = 0;  // index into the object's sections, or a special index
  uint8_t binding = 0;
  uint8_t type = 0;
};

struct ElfRelocation {
  uint32_t offset = 0;  // within the target section
  uint32_t type = 0;
  uint32_t symbol = 0;  // index into the object's symbols
};

struct ElfRelocationSet {
  uint32_t targetSection = 0;
  std::vector<ElfRelocation> entries;
};

struct ElfObject {
  std::vector<ElfSection> sections;  // indexed like the file's section table
  std::vector<ElfSymbol> symbols;
  std::vector<ElfRelocationSet> relocations;
};

// Reads `bytes` into `out`; on failure returns false and says why in `error`.
bool readElfObject(const Bytes& bytes, ElfObject& out, std::string& error);

}  // namespace celink
