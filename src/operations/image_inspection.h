// What `vkflash info` and `vkflash flash` learn about an image file, and the
// verdict (exit code and one-line message) they draw from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flash/error_codes.h"
#include "flash/image_header_file.h"
#include "flash/rom_image.h"

namespace vk {

// The one model this suite flashes.
constexpr const char* kSupportedModelId = "Zq Lumo q7150";

struct ImageInspection {
  std::string path;
  bool specialFile = false;  // a device, a pipe or a FIFO: never opened
  HeaderReadStatus headerStatus = HeaderReadStatus::readError;
  RomImageHeader header;
  const char* languageName = nullptr;  // nullptr for a code not in the table
  uint64_t sizeBytes = 0;
  ChecksumResult checksum;
  std::optional<unsigned> flashMB;  // the flash size to check against, when known
  bool fits = false;
};

struct Verdict {
  ErrorPage error = ErrorPage::none;  // the error page the image's fault stands for
  std::string message;                // empty when the image is valid
  bool valid() const { return error == ErrorPage::none; }
};

ImageInspection inspectImage(const std::string& path, std::optional<unsigned> flashMB);

// Checks in this order: a readable regular file, large enough to carry the
// start block, a checksum, the supported model, the flash size when known.
Verdict judge(const ImageInspection& inspection);

// True when the file holds the header, the skip area and a whole start block.
bool carriesStartBlock(uint64_t sizeBytes);

}  // namespace vk
