// A linked image before it is written: its sections at their RVAs and the
// data directories that point into them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_buffer.h"
#include "pe_format.h"

namespace celink {

struct PeSection {
  std::string name;
  uint32_t rva = 0;
  uint32_t virtualSize = 0;
  uint32_t characteristics = 0;
  Bytes data;  // file contents; shorter than virtualSize (or empty) for zero-filled parts
};

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

struct PeImage {
  uint32_t imageBase = pe::kDefaultImageBase;
  uint32_t entryRva = 0;
  std::vector<PeSection> sections;
  std::array<DataDirectory, pe::kDirectoryCount> directories{};
};

}  // namespace celink
