// Arbitrary 32-byte headers: the fields stay within their widths and the
// checksum text reads (or is refused) without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "flash/rom_image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < vk::kHeaderSize) return 0;
  uint8_t bytes[vk::kHeaderSize];
  std::memcpy(bytes, data, vk::kHeaderSize);
  vk::RomImageHeader header = vk::parseImageHeader(bytes);
  if (header.modelId.size() > 13 || header.languageCode.size() > 3 ||
      header.versionText.size() > 7 || header.checksumText.size() > 4) {
    std::abort();
  }
  return 0;
}
