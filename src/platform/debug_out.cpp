#include "platform/debug_out.h"

#include <mutex>

namespace vk {
namespace {

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

DebugSink& sinkCell() {
  static DebugSink sink;
  return sink;
}

}  // namespace

void debugOut(std::string_view text) {
  DebugSink sink;
  {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink = sinkCell();
  }
  if (sink) {
    sink(text);
  } else {
    platformDebugOut(text);
  }
}

DebugSink setDebugSink(DebugSink sink) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  DebugSink previous = std::move(sinkCell());
  sinkCell() = std::move(sink);
  return previous;
}

}  // namespace vk
