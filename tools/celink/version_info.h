// The version resource: its description as text and its binary form
// (VS_VERSIONINFO with the fixed file information, one string table and the
// translation entry).
//
//   fileversion 1.4.0.0
//   productversion 1.4.0.0
//   filetype dll              (dll or app)
//   language 0x0409
//   codepage 1200
//   string FileDescription Some text to the end of the line
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "byte_buffer.h"

namespace celink {

struct VersionInfo {
  std::array<uint16_t, 4> fileVersion{};
  std::array<uint16_t, 4> productVersion{};
  uint32_t fileType = 2;  // VFT_DLL
  uint16_t language = 0x0409;
  uint16_t codepage = 1200;
  std::vector<std::pair<std::string, std::string>> strings;  // in file order
};

bool parseVersionInfo(const std::string& text, VersionInfo& out, std::string& error);

// The resource data of a VS_VERSIONINFO block.
Bytes buildVersionResource(const VersionInfo& info);

}  // namespace celink
