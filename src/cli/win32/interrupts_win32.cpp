#include <windows.h>

#include <atomic>

#include "cli/interrupts.h"

namespace vk::cli {
namespace {

std::atomic<int> gInterrupts{0};

// Runs on a thread of its own: Ctrl-C, Ctrl-Break and the console closing.
BOOL WINAPI onControl(DWORD) {
  gInterrupts.fetch_add(1);
  return TRUE;
}

}  // namespace

void countInterrupts() {
  SetConsoleCtrlHandler(onControl, TRUE);
}

int interruptCount() {
  return gInterrupts.load();
}

}  // namespace vk::cli
