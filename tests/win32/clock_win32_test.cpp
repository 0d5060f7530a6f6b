// Scaled pauses on Windows: the runtime sleeps whole milliseconds, yet a
// pause must never be shorter than its scaled time, or the engine's waits
// that count their pauses (the reader start, the identity query) end early.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "platform/clock.h"
#include "win32/time_limit.h"

namespace vk {
namespace {

struct PauseCase {
  double scale;
  uint32_t nominalMs;
};

std::ostream& operator<<(std::ostream& out, const PauseCase& c) {
  return out << c.nominalMs << " ms at scale " << c.scale;
}

int64_t microseconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

class Win32ScaledPause : public testing::TestWithParam<PauseCase> {
 protected:
  void SetUp() override {
    savedScale_ = timeScale();
    setTimeScale(GetParam().scale);
  }
  void TearDown() override { setTimeScale(savedScale_); }

 private:
  double savedScale_ = 1.0;
};

constexpr int kPauses = 20;

TEST_P(Win32ScaledPause, LastsAtLeastItsScaledTime) {
  test::TimeLimit limit(std::chrono::seconds(10));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPauses; ++i) sleepMs(GetParam().nominalMs);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(microseconds(elapsed), microseconds(kPauses * scaled(GetParam().nominalMs)));
}

// Below one millisecond, and between whole milliseconds.
INSTANTIATE_TEST_SUITE_P(Scales, Win32ScaledPause,
                         testing::Values(PauseCase{0.05, 10}, PauseCase{0.01, 1},
                                         PauseCase{0.1, 15}, PauseCase{0.2, 12}));

}  // namespace
}  // namespace vk
