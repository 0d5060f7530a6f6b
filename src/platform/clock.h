// Time seam: every pause and time-out of the engine is a named constant in
// milliseconds of device time, turned into wall time here by one process-wide
// scale factor. Tests and the virtual handheld run the same waits scaled down
// (VK_TIME_SCALE=0.01 makes a 60 s watchdog fire after 600 ms).
#pragma once

#include <chrono>
#include <cstdint>

namespace vk {

// Factor applied to every nominal time (1.0 = real time). Read once from the
// environment variable VK_TIME_SCALE unless set explicitly.
double timeScale();
void setTimeScale(double factor);

// Wall-clock duration of a nominal time of `ms` milliseconds.
std::chrono::nanoseconds scaled(uint32_t ms);

// Pause for a nominal time of `ms` milliseconds (scaled).
void sleepMs(uint32_t ms);

// Monotonic wall-clock milliseconds since an arbitrary start (not scaled).
uint64_t monotonicMs();

}  // namespace vk
