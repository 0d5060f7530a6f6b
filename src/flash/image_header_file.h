// Reading the 32-byte header of an image file, with the reason when it fails.
#pragma once

#include <string>

#include "flash/rom_image_header.h"

namespace vk {

enum class HeaderReadStatus {
  ok,
  notFound,
  isDirectory,
  accessDenied,
  tooShort,  // fewer than 32 bytes: the file cannot hold a header
  readError,
};

// Opens `path` for shared reading and parses its first 32 bytes.
HeaderReadStatus readHeaderFromFile(const std::string& path, RomImageHeader* header);

// A short English phrase for a failed read ("no such file", ...).
const char* describeHeaderRead(HeaderReadStatus status);

}  // namespace vk
