// A Win32-style event built on the standard library: auto-reset or manual-reset,
// set from any thread, waited on with a (scaled) time limit. The engine's
// hand-offs between the reader and the threads waiting for answers use it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vk {

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class Event {
 public:
  enum class Reset { automatic, manual };
  explicit Event(Reset mode = Reset::automatic, bool signalled = false)
      : mode_(mode), signalled_(signalled) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  // True only when the event was signalled within the nominal time `ms`
  // (kWaitForever waits without limit). An auto-reset event is consumed.
  bool wait(uint32_t ms);
  // The same with a wall-clock limit (not scaled).
  bool waitFor(std::chrono::nanoseconds limit);
  bool isSet() const;

 private:
  Reset mode_;
  bool signalled_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace vk
