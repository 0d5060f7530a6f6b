// The resource section: a three-level directory (type, name, language) of
// resources identified by number, followed by the data entries and the data.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_buffer.h"

namespace celink {

struct Resource {
  uint16_t type = 0;
  uint16_t id = 0;
  uint16_t language = 0;
  Bytes data;
};

// The section's bytes for a section placed at `sectionRva`.
Bytes buildResourceSection(std::vector<Resource> resources, uint32_t sectionRva);

}  // namespace celink
