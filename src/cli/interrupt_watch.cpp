#include "cli/interrupt_watch.h"

#include <chrono>

#include "cli/interrupts.h"

namespace vk::cli {
namespace {

// Wall-clock steps: an interrupt is taken up within one step, the live line
// redrawn every few.
constexpr auto kPollStep = std::chrono::milliseconds(50);
constexpr int kStepsPerTick = 4;

}  // namespace

InterruptWatch::InterruptWatch(ProgressDisplay& display, std::function<void()> first,
                               std::function<void()> second)
    : InterruptWatch([&display] { display.tick(); }, std::move(first), std::move(second)) {}

InterruptWatch::InterruptWatch(std::function<void()> tick, std::function<void()> first,
                               std::function<void()> second)
    : tick_(std::move(tick)),
      first_(std::move(first)),
      second_(std::move(second)),
      baseline_(interruptCount()),
      thread_([this] { run(); }) {}

InterruptWatch::~InterruptWatch() {
  stop_ = true;
  thread_.join();
}

void InterruptWatch::run() {
  for (int step = 0; !stop_; ++step) {
    int seen = interruptCount() - baseline_;
    if (seen >= 1 && handled_ == 0) {
      handled_ = 1;
      first_();
    }
    if (seen >= 2 && handled_ == 1) {
      handled_ = 2;
      second_();
    }
    if (step % kStepsPerTick == 0) tick_();
    std::this_thread::sleep_for(kPollStep);
  }
}

}  // namespace vk::cli
