// Files the celink tests read: the handheld library's object, module
// definition and version description from the build.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "byte_buffer.h"

namespace celink::testing {

inline Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::string& path) {
  Bytes b = readBytes(path);
  return std::string(b.begin(), b.end());
}

inline std::string deviceSource(const std::string& name) {
  return std::string(VK_DEVICE_SRC_DIR) + "/" + name;
}

}  // namespace celink::testing
