#include "ui/win32/work_directory.h"

#include <windows.h>

namespace vk {
namespace {

constexpr DWORD kPathChars = MAX_PATH;

}  // namespace

std::string currentDirectory() {
  char path[kPathChars] = {};
  const DWORD length = GetCurrentDirectoryA(kPathChars, path);
  return length < kPathChars ? std::string(path, length) : std::string();
}

}  // namespace vk
