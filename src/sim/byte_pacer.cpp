#include "sim/byte_pacer.h"

#include <algorithm>
#include <limits>

namespace vk::sim {
namespace {

// Bytes may leave in bursts that take this long at the paced rate.
constexpr double kBurstNs = 10e6;
constexpr size_t kMaxBurstBytes = 4096;

}  // namespace

void BytePacer::setRate(double bytesPerSecond, double timeScale) {
  if (!(bytesPerSecond > 0.0) || !(timeScale > 0.0)) {
    nsPerByte_ = 0.0;
    return;
  }
  nsPerByte_ = 1e9 * timeScale / bytesPerSecond;
  double burst = kBurstNs / nsPerByte_;
  burstBytes_ = static_cast<size_t>(std::clamp(burst, 1.0, static_cast<double>(kMaxBurstBytes)));
  readyAt_ = Clock::time_point{};
}

size_t BytePacer::allowance(Clock::time_point now) const {
  if (!paced()) return std::numeric_limits<size_t>::max();
  if (now < readyAt_) return 0;
  double ahead = std::chrono::duration<double, std::nano>(now - readyAt_).count();
  double bytes = 1.0 + ahead / nsPerByte_;
  return bytes >= static_cast<double>(burstBytes_) ? burstBytes_ : static_cast<size_t>(bytes);
}

BytePacer::Clock::duration BytePacer::delay(Clock::time_point now) const {
  if (!paced() || now >= readyAt_) return Clock::duration::zero();
  return readyAt_ - now;
}

void BytePacer::consume(size_t count, Clock::time_point now) {
  if (!paced()) return;
  auto window = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::nano>(nsPerByte_ * static_cast<double>(burstBytes_)));
  auto cost = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::nano>(nsPerByte_ * static_cast<double>(count)));
  readyAt_ = std::max(readyAt_, now - window) + cost;
}

}  // namespace vk::sim
