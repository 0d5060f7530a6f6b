#include "cli/erase_guard.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "cli/command_report.h"
#include "cli/exit_codes.h"
#include "cli/interrupts.h"

namespace vk::cli {
namespace {

// An interrupt is taken up within one step.
constexpr auto kPollStep = std::chrono::milliseconds(10);

constexpr const char* kWaitLine =
    "vkflash: waiting: the identity block is being written; ending now would leave it "
    "blank. The program ends by itself once the block is written and read back.\n";

}  // namespace

EraseGuard::EraseGuard(std::function<void()> beforeExit)
    : beforeExit_(std::move(beforeExit)), baseline_(interruptCount()), thread_([this] { run(); }) {}

EraseGuard::~EraseGuard() {
  stop_ = true;
  thread_.join();
}

void EraseGuard::exitInterrupted() {
  if (beforeExit_) beforeExit_();
  commandReport().finish(kInterruptedExitCode);
  flushOutputs();
  std::_Exit(kInterruptedExitCode);
}

void EraseGuard::enterWriteSection() {
  std::lock_guard<std::mutex> lock(mutex_);
  inSection_ = true;
  holdConsoleClose(true);
}

void EraseGuard::leaveWriteSection() {
  std::lock_guard<std::mutex> lock(mutex_);
  inSection_ = false;
  holdConsoleClose(false);
  if (interruptCount() - baseline_ > 0) {
    commandReport().failure("interrupted; the identity block was written first");
    exitInterrupted();
  }
}

// Holds the lock while it ends the program, so no erase starts meanwhile.
void EraseGuard::run() {
  while (!stop_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      int seen = interruptCount() - baseline_;
      if (seen > answered_ && !inSection_) {
        commandReport().failure("interrupted");
        exitInterrupted();
      }
      // One line for each interrupt, however close together they came.
      for (; answered_ < seen; ++answered_) fmt::print(stderr, kWaitLine);
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

}  // namespace vk::cli
