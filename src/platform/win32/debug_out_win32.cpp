#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/debug_out.h"

namespace vk {
namespace {
std::atomic<bool> verbose{false};
}

void setPlatformDebugVerbose(bool on) {
  verbose = on;
}

void platformDebugOut(std::string_view text) {
  // OutputDebugStringA reads up to a terminator: give it one of its own.
  const std::string terminated(text);
  OutputDebugStringA(terminated.c_str());
  if (!verbose) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vk
