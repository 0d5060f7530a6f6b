// Paces a byte stream to a fixed rate: a small token bucket on the monotonic
// clock. The rate is in bytes per design second, so with a time scale of s the
// wall-clock rate is bytesPerSecond / s.
#pragma once

#include <chrono>
#include <cstddef>

namespace vk::sim {

class BytePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // 0 (or less) leaves the stream unpaced.
  void setRate(double bytesPerSecond, double timeScale);
  bool paced() const { return nsPerByte_ > 0.0; }
  // Bytes that may pass at `now` (at most the burst; unlimited when unpaced).
  size_t allowance(Clock::time_point now) const;
  // Wall time from `now` until the next byte may pass.
  Clock::duration delay(Clock::time_point now) const;
  void consume(size_t count, Clock::time_point now);

 private:
  double nsPerByte_ = 0.0;
  size_t burstBytes_ = 1;
  Clock::time_point readyAt_{};
};

}  // namespace vk::sim
