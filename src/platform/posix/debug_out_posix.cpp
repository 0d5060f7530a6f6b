#include <atomic>
#include <cstdio>

#include "platform/debug_out.h"

namespace vk {
namespace {
std::atomic<bool> verbose{false};
}

void setPlatformDebugVerbose(bool on) {
  verbose = on;
}

void platformDebugOut(std::string_view text) {
  if (!verbose) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vk
