#include "sim/byte_pacer.h"

#include <algorithm>

namespace vk::sim {
namespace {

// Bytes pass in bursts that take this long at the paced rate.
constexpr double kBurstNs = 10e6;
constexpr size_t kMaxBurstBytes = 4096;
// Credit kept for a late wake-up: the rate holds although waits overrun.
constexpr size_t kCreditBursts = 2;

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

BytePacer::Clock::duration BytePacer::costOf(size_t count) const {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::nano>(nsPerByte_ * static_cast<double>(count)));
}

size_t BytePacer::available(Clock::time_point now) const {
  if (now < readyAt_) return 0;
  double ahead = std::chrono::duration<double, std::nano>(now - readyAt_).count();
  double bytes = 1.0 + ahead / nsPerByte_;
  size_t credit = kCreditBursts * burstBytes_;
  return bytes >= static_cast<double>(credit) ? credit : static_cast<size_t>(bytes);
}

size_t BytePacer::grant(Clock::time_point now, size_t wanted) const {
  if (!paced()) return wanted;
  size_t have = available(now);
  return have < std::min(wanted, burstBytes_) ? 0 : std::min(wanted, have);
}

BytePacer::Clock::duration BytePacer::delay(Clock::time_point now, size_t wanted) const {
  if (!paced() || wanted == 0) return Clock::duration::zero();
  size_t needed = std::min(wanted, burstBytes_);
  Clock::time_point at = readyAt_ + costOf(needed - 1);
  return at > now ? at - now : Clock::duration::zero();
}

void BytePacer::consume(size_t count, Clock::time_point now) {
  if (!paced()) return;
  readyAt_ = std::max(readyAt_, now - costOf(kCreditBursts * burstBytes_)) + costOf(count);
}

}  // namespace vk::sim
