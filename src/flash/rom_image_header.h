// The 32-byte text header at the start of a ROM image file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vk {

constexpr size_t kHeaderSize = 32;

struct RomImageHeader {
  std::string modelId;       // bytes 0-12
  std::string languageCode;  // bytes 14-16
  std::string versionText;   // bytes 18-24
  std::string checksumText;  // byte 26, then up to byte 29 while the next byte is not '-'
};

// Takes the fields out of the first 32 bytes of an image.
RomImageHeader parseImageHeader(const uint8_t (&bytes)[kHeaderSize]);

}  // namespace vk
