// Checks of the handheld's flash against the image written to it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flash/rom_image.h"

namespace vk::testing {

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Flash address a holds file byte a + 32 for every written address.
inline void expectFlashHoldsImage(const std::vector<uint8_t>& flash,
                                  const std::vector<uint8_t>& image) {
  size_t first = kStartBlockFileOffset - kHeaderSize;
  size_t last = image.size() - kHeaderSize;
  ASSERT_GE(flash.size(), last);
  for (size_t a = first; a < last; ++a) {
    if (flash[a] != image[a + kHeaderSize]) {
      FAIL() << "flash differs at 0x" << std::hex << a;
    }
  }
}

}  // namespace vk::testing
