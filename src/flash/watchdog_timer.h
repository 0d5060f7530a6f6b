// A one-shot timer on its own thread: arm() (re)starts it with a nominal time,
// kill() stops it; when it runs out the callback runs once on the timer's
// thread. It stands for the progress page's timer 2.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace vk {

class WatchdogTimer {
 public:
  explicit WatchdogTimer(std::function<void()> fired);
  ~WatchdogTimer();
  WatchdogTimer(const WatchdogTimer&) = delete;
  WatchdogTimer& operator=(const WatchdogTimer&) = delete;

  void arm(uint32_t ms);
  void kill();
  bool armed() const;

 private:
  void run();

  std::function<void()> fired_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool quit_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};

}  // namespace vk
