#include "platform/clock.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace vk {
namespace {

double scaleFromEnvironment() {
  const char* text = std::getenv("VK_TIME_SCALE");
  if (text == nullptr) return 1.0;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || !(value > 0.0) || value > 1000.0) return 1.0;
  return value;
}

std::atomic<double>& scaleCell() {
  static std::atomic<double> cell{scaleFromEnvironment()};
  return cell;
}

// MinGW's sleep_for sleeps whole milliseconds and truncates: a pause under
// 1 ms returns at once, 1.5 ms sleeps 1 ms. Loops that bound a wait by
// counting their pauses would then end before the time had passed, so there
// a pause is rounded up to whole milliseconds.
std::chrono::nanoseconds sleepablePause(std::chrono::nanoseconds pause) {
#ifdef _WIN32
  return std::chrono::ceil<std::chrono::milliseconds>(pause);
#else
  return pause;
#endif
}

}  // namespace

double timeScale() {
  return scaleCell().load();
}

void setTimeScale(double factor) {
  if (factor > 0.0) scaleCell().store(factor);
}

std::chrono::nanoseconds scaled(uint32_t ms) {
  return std::chrono::nanoseconds(static_cast<int64_t>(ms * 1e6 * timeScale()));
}

void sleepMs(uint32_t ms) {
  std::this_thread::sleep_for(sleepablePause(scaled(ms)));
}

uint64_t monotonicMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace vk
