// What `vkflash info` learns about an image file, and the verdict (exit code
// and one-line message) it draws from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flash/image_header_file.h"
#include "flash/rom_image.h"

namespace vk::cli {

struct ImageInspection {
  std::string path;
  HeaderReadStatus headerStatus = HeaderReadStatus::readError;
  RomImageHeader header;
  const char* languageName = nullptr;  // nullptr for a code not in the table
  uint64_t sizeBytes = 0;
  ChecksumResult checksum;
  std::optional<unsigned> flashMB;  // the flash size to check against, when given
  bool fits = false;
};

struct Verdict {
  int exitCode = 0;
  std::string message;  // empty when the image is valid
};

ImageInspection inspectImage(const std::string& path, std::optional<unsigned> flashMB);

// Checks in the wizard's order: readable, checksum, size.
Verdict judge(const ImageInspection& inspection);

}  // namespace vk::cli
