// Interrupts (Ctrl-C, SIGTERM, SIGHUP, the console closing) for a command
// that erases flash. Outside a write section an interrupt ends the program
// at once (exit 130) after `beforeExit`. From the erase until the block is
// written and read back (the write section) nothing ends the program: each
// interrupt is answered with a line that says why it waits, and the program
// ends (130) when the section does.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace vk::cli {

class EraseGuard {
 public:
  explicit EraseGuard(std::function<void()> beforeExit);
  ~EraseGuard();
  EraseGuard(const EraseGuard&) = delete;
  EraseGuard& operator=(const EraseGuard&) = delete;

  // Before the erase is sent. Never returns while an interrupt that came
  // before it is ending the program.
  void enterWriteSection();
  // Once the block is written and read back, or given up; ends the program
  // when an interrupt came during the section.
  void leaveWriteSection();

 private:
  void run();
  void exitInterrupted();

  std::function<void()> beforeExit_;
  std::mutex mutex_;
  bool inSection_ = false;
  int answered_ = 0;  // interrupts taken up so far
  int baseline_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vk::cli
