#include "platform/event.h"

#include "platform/clock.h"

namespace vk {

void Event::set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
  }
  changed_.notify_all();
}

void Event::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

bool Event::wait(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [this] { return signalled_; };
  if (ms == kWaitForever) {
    changed_.wait(lock, ready);
  } else if (!changed_.wait_for(lock, scaled(ms), ready)) {
    return false;
  }
  if (mode_ == Reset::automatic) signalled_ = false;
  return true;
}

bool Event::waitFor(std::chrono::nanoseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, limit, [this] { return signalled_; })) return false;
  if (mode_ == Reset::automatic) signalled_ = false;
  return true;
}

bool Event::isSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signalled_;
}

}  // namespace vk
