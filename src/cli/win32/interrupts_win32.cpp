#include <windows.h>

#include <atomic>

#include "cli/interrupts.h"

namespace vk::cli {
namespace {

std::atomic<int> gInterrupts{0};
std::atomic<bool> gCloseHeld{false};

// The system ends the process once the handler of a closing console
// returns (and after about 5 s whatever it does): the handler waits while a
// write is held, a little less than that.
constexpr DWORD kCloseHoldStepMs = 50;
constexpr DWORD kCloseHoldLimitMs = 4500;

bool closing(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Runs on a thread of its own: Ctrl-C, Ctrl-Break and the console closing.
BOOL WINAPI onControl(DWORD event) {
  gInterrupts.fetch_add(1);
  for (DWORD waited = 0; closing(event) && gCloseHeld && waited < kCloseHoldLimitMs;
       waited += kCloseHoldStepMs) {
    Sleep(kCloseHoldStepMs);
  }
  return TRUE;
}

}  // namespace

void countInterrupts() {
  SetConsoleCtrlHandler(onControl, TRUE);
}

int interruptCount() {
  return gInterrupts.load();
}

void holdConsoleClose(bool hold) {
  gCloseHeld = hold;
}

}  // namespace vk::cli
