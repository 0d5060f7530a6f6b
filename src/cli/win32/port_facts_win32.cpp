#include <windows.h>

#include <string_view>

#include "cli/port_diagnosis.h"

namespace vk::cli {
namespace {

// Device names ("COM1", "\\.\WCEUSBSH001") are not files: their attributes
// tell nothing.
bool isDeviceName(std::string_view name) {
  static constexpr std::string_view kDevicePrefixes[] = {"\\\\.\\", "COM", "com"};
  for (std::string_view prefix : kDevicePrefixes) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace

// Only a name that is a file or a folder tells more than the open status.
PortFacts probePort(const std::string& name) {
  PortFacts facts;
  if (isDeviceName(name)) return facts;
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
  facts.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regularFile = !facts.directory;
  return facts;
}

}  // namespace vk::cli
