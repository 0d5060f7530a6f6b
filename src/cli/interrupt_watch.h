// A thread that, while a flash runs, keeps the live line ticking and turns
// counted interrupts into the run's first and second reactions.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "cli/progress_display.h"

namespace vk::cli {

class InterruptWatch {
 public:
  // `first` runs once at the first interrupt, `second` once at the next.
  InterruptWatch(ProgressDisplay& display, std::function<void()> first,
                 std::function<void()> second);
  // `tick` redraws the live lines a few times a second.
  InterruptWatch(std::function<void()> tick, std::function<void()> first,
                 std::function<void()> second);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  bool interrupted() const { return handled_ > 0; }

 private:
  void run();

  std::function<void()> tick_;
  std::function<void()> first_;
  std::function<void()> second_;
  std::atomic<bool> stop_{false};
  std::atomic<int> handled_{0};
  int baseline_;
  std::thread thread_;
};

}  // namespace vk::cli
