#include <cctype>

#include "platform/settings_store.h"

namespace vk {
namespace {

constexpr const char* kHexDigits = "0123456789ABCDEF";
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0xF;

bool keptAsIs(unsigned char c) {
  return std::isalnum(c) || c == '.' || c == '-' || c == '_';
}

}  // namespace

std::string handheldRecordName(const std::string& port) {
  std::string name;
  for (char c : port) {
    auto byte = static_cast<unsigned char>(c);
    if (keptAsIs(byte)) {
      name += c;
      continue;
    }
    name += '%';
    name += kHexDigits[byte >> kNibbleBits];
    name += kHexDigits[byte & kNibbleMask];
  }
  // "." and ".." are names of their own in a directory.
  if (name == "." || name == "..") name = "%2E" + name.substr(1);
  return name;
}

}  // namespace vk
