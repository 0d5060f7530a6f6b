// The two invocations that always run to their end: the switch into the
// bootloader and the clock.
#include "session/ascii_text.h"
#include "session/device_session.h"

namespace vk {
namespace {

// Copies `library` and runs `function` with `input`; the result is not read.
void copyAndInvoke(RemoteApi& rapi, int copied, const char* library, const char* function,
                   const std::vector<uint8_t>& input) {
  if (!copied) return;
  std::vector<uint8_t> reply;
  if (!rapiSucceeded(
          rapi.invoke(session::widen(library), session::widen(function), input, &reply))) {
    rapi.getLastError();
  }
}

}  // namespace

int DeviceSession::invokeWriteArea() {
  initWithRetries();
  int copied = copyLibrary(session::kJumpCodeLibrary);
  // The handheld reboots while the call is under way, so it may well report
  // a failure; the bootloader link finds out whether the switch worked.
  copyAndInvoke(rapi_, copied, session::kJumpCodeLibrary, session::kJumpCodeFunction,
                std::vector<uint8_t>(session::kWriteAreaInputBytes, 0));
  rapi_.uninit();
  return 1;
}

int DeviceSession::setDeviceClock() {
  initWithRetries();
  std::vector<uint8_t> input = clockSource_();
  input.resize(session::kSetSysTimeInputBytes, 0);
  int copied = copyLibrary(session::kClockLibrary);
  copyAndInvoke(rapi_, copied, session::kClockLibrary, session::kClockFunction, input);
  rapi_.uninit();
  return 1;
}

}  // namespace vk
