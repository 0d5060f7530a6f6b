// Paces a byte stream to a fixed rate: a small token bucket on the monotonic
// clock. The rate is in bytes per nominal second, so with a time scale of s the
// wall-clock rate is bytesPerSecond / s. Bytes pass in bursts of about 10 ms
// of the rate, so a steady stream costs about a hundred wake-ups a second.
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
  // Bytes of `wanted` that may pass at `now`: none until a whole burst (or
  // all of `wanted`, if less) may pass. Unpaced: all of `wanted`.
  size_t grant(Clock::time_point now, size_t wanted) const;
  // Wall time from `now` until grant() gives bytes of `wanted`.
  Clock::duration delay(Clock::time_point now, size_t wanted) const;
  void consume(size_t count, Clock::time_point now);

 private:
  size_t available(Clock::time_point now) const;
  Clock::duration costOf(size_t count) const;

  double nsPerByte_ = 0.0;
  size_t burstBytes_ = 1;
  Clock::time_point readyAt_{};  // when the next byte may pass
};

}  // namespace vk::sim
