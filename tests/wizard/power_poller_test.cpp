// The Power warning page's poller: Next follows the AC line, failed reads
// change nothing, and the thread ends with the page.
#include "wizard/power_poller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace vk {
namespace {

constexpr double kScale = 0.01;  // a 100 ms poll every 1 ms
constexpr auto kPatience = std::chrono::seconds(5);

class PowerPollerTest : public ::testing::Test {
 protected:
  // Kept so TearDown can put the global scale back for later tests.
  void SetUp() override {
    saved_ = timeScale();
    setTimeScale(kScale);
  }
  void TearDown() override { setTimeScale(saved_); }

  // Tries the condition about once a millisecond until it holds or kPatience passes; false means a
  // timeout.
  bool waitFor(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The callback appends to states_ while the test reads it, so both sides lock mutex_.
  std::mutex mutex_;
  std::vector<bool> states_;
  // This is what the fake query reports, and -1 makes the query fail. It is atomic, like queries_,
  // because the poller's thread reads it.
  std::atomic<int> line_{0};
  std::atomic<int> queries_{0};
  double saved_ = 1.0;
};

TEST_F(PowerPollerTest, NextFollowsTheLineAndFailedReadsChangeNothing) {
  auto query = [this]() -> std::optional<uint8_t> {
    ++queries_;
    int line = line_;
    if (line < 0) return std::nullopt;
    return static_cast<uint8_t>(line);
  };
  auto lastState = [this]() -> std::optional<bool> {
    std::lock_guard<std::mutex> lock(mutex_);
    if (states_.empty()) return std::nullopt;
    return states_.back();
  };
  PowerPoller poller(query, [this](bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_.push_back(enabled);
  });
  // line_ starts at 0, so the first report must disable Next.
  ASSERT_TRUE(waitFor([&] { return lastState() == false; }));
  line_ = kAcLineOnline;
  ASSERT_TRUE(waitFor([&] { return lastState() == true; }));
  // From here every read fails. count marks the reports made before this point, so only later ones
  // are checked.
  line_ = -1;
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    count = states_.size();
  }
  int seen = queries_;
  // More than three further queries means several failed reads have gone by.
  ASSERT_TRUE(waitFor([&] { return queries_ > seen + 3; }));
  // Held through the loop so the callback cannot append during the scan.
  std::lock_guard<std::mutex> lock(mutex_);
  // Reads that fail leave Next as it was.
  for (size_t i = count; i < states_.size(); ++i) EXPECT_TRUE(states_[i]);
}

TEST_F(PowerPollerTest, EndsWithThePage) {
  {
    PowerPoller poller(
        [this]() -> std::optional<uint8_t> {
          ++queries_;
          return uint8_t{0};
        },
        [](bool) {});
    ASSERT_TRUE(waitFor([&] { return queries_ > 2; }));
  }
  int after = queries_;
  // At this scale 20 ms spans many polls, so an unchanged count shows the thread had stopped by
  // the time the poller was destroyed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(queries_, after);
}

TEST_F(PowerPollerTest, EndsWhenTheRunStops) {
  std::atomic<bool> stop{false};
  PowerPoller poller(
      [this]() -> std::optional<uint8_t> {
        ++queries_;
        return uint8_t{0};
      },
      [](bool) {}, &stop);
  ASSERT_TRUE(waitFor([&] { return queries_ > 2; }));
  stop = true;
  // Settled: two looks a while apart see the same count.
  EXPECT_TRUE(waitFor([&] {
    int before = queries_;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return queries_ == before;
  }));
}

}  // namespace
}  // namespace vk
