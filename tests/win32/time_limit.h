// A hang in a test that waits on the Windows API would stall the whole run:
// a TimeLimit ends the test program with a message naming the test instead.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vk::test {

constexpr int kTimeLimitExitCode = 3;

class TimeLimit {
 public:
  explicit TimeLimit(std::chrono::milliseconds limit) : watcher_([this, limit] { watch(limit); }) {}
  ~TimeLimit() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
    watcher_.join();
  }
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;

 private:
  void watch(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_for(lock, limit, [this] { return finished_; })) return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "\n%s.%s did not finish within %lld ms\n",
                 test != nullptr ? test->test_suite_name() : "?",
                 test != nullptr ? test->name() : "?", static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(kTimeLimitExitCode);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  std::thread watcher_;
};

}  // namespace vk::test
