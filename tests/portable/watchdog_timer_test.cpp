// The progress page's timer: one shot per arm, a re-arm moves the deadline
// either way, kill stops it. Waits have limits; assertions on timing only
// check that the timer never fires early, so a slow machine cannot fail them.
#include "flash/watchdog_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace vk {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kShortMs = 50;
constexpr uint32_t kLongMs = 400;
constexpr uint32_t kHourMs = 3600000;
constexpr milliseconds kFireLimit{5000};
constexpr milliseconds kQuiet{200};
constexpr milliseconds kSettle{50};
constexpr milliseconds kPollStep{1};

class WatchdogTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedScale_ = timeScale();
    setTimeScale(1.0);
  }
  void TearDown() override { setTimeScale(savedScale_); }

  // True once the timer has fired `count` times, within kFireLimit.
  bool firedTimes(int count) {
    auto end = Clock::now() + kFireLimit;
    while (fires_.load() < count) {
      if (Clock::now() >= end) return false;
      std::this_thread::sleep_for(kPollStep);
    }
    return true;
  }

  double savedScale_ = 1.0;
  std::atomic<int> fires_{0};
  std::atomic<Clock::rep> firedAt_{0};
  WatchdogTimer timer_{[this] {
    firedAt_ = Clock::now().time_since_epoch().count();
    ++fires_;
  }};
};

TEST_F(WatchdogTimerTest, FiresOncePerArm) {
  timer_.arm(kShortMs);
  ASSERT_TRUE(firedTimes(1));
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(fires_.load(), 1);
  EXPECT_FALSE(timer_.armed());

  timer_.arm(kShortMs);
  EXPECT_TRUE(firedTimes(2));
}

TEST_F(WatchdogTimerTest, LaterReArmPostponesTheFiring) {
  timer_.arm(kLongMs);
  std::this_thread::sleep_for(milliseconds(kLongMs / 2));
  auto rearmed = Clock::now();
  timer_.arm(kLongMs);
  ASSERT_TRUE(firedTimes(1));
  auto fired = Clock::time_point(Clock::duration(firedAt_.load()));
  EXPECT_GE(fired - rearmed, milliseconds(kLongMs));
  EXPECT_EQ(fires_.load(), 1);
}

TEST_F(WatchdogTimerTest, EarlierReArmBringsTheFiringForward) {
  timer_.arm(kHourMs);
  std::this_thread::sleep_for(kSettle);  // the timer's thread now waits for the hour
  timer_.arm(kShortMs);
  EXPECT_TRUE(firedTimes(1));
}

TEST_F(WatchdogTimerTest, KillStopsIt) {
  timer_.arm(kShortMs);
  timer_.kill();
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(fires_.load(), 0);
  EXPECT_FALSE(timer_.armed());
}

}  // namespace
}  // namespace vk
