#include <signal.h>

#include <atomic>
#include <initializer_list>

#include "cli/interrupts.h"

namespace vk::cli {
namespace {

std::atomic<int> gInterrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "counted from a signal handler");

void onInterrupt(int) {
  gInterrupts.fetch_add(1);
}

}  // namespace

void countInterrupts() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a pending read of the answer goes on
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

int interruptCount() {
  return gInterrupts.load();
}

void holdConsoleClose(bool) {}

}  // namespace vk::cli
