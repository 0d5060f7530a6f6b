#include "flash/watchdog_timer.h"

#include "platform/clock.h"

namespace vk {

WatchdogTimer::WatchdogTimer(std::function<void()> fired)
    : fired_(std::move(fired)), thread_([this] { run(); }) {}

WatchdogTimer::~WatchdogTimer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// The reader re-arms the timer for every received byte. A deadline that only
// moves later needs no wake-up: the timer's thread wakes at the old deadline
// and waits on until the new one. Only a first or an earlier deadline wakes it.
void WatchdogTimer::arm(uint32_t ms) {
  auto deadline = std::chrono::steady_clock::now() + scaled(ms);
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake = !armed_ || deadline < deadline_;
    armed_ = true;
    deadline_ = deadline;
  }
  if (wake) changed_.notify_all();
}

void WatchdogTimer::kill() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
  }
  changed_.notify_all();
}

bool WatchdogTimer::armed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return armed_;
}

void WatchdogTimer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!armed_) {
      changed_.wait(lock);
      continue;
    }
    if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
        std::chrono::steady_clock::now() >= deadline_) {
      armed_ = false;
      lock.unlock();
      fired_();
      lock.lock();
    }
  }
}

}  // namespace vk
