// The two invocations that always run to their end: the switch into the
// bootloader and the clock.
#include "platform/debug_out.h"
#include "session/ascii_text.h"
#include "session/device_session.h"

namespace vk {
namespace {

// Runs `function` of the copied `library` with `input`; the reply is not
// read. True when the call succeeded.
bool copyAndInvoke(RemoteApi& rapi, int copied, const char* library, const char* function,
                   const std::vector<uint8_t>& input) {
  if (!copied) return false;
  std::vector<uint8_t> reply;
  if (!rapiSucceeded(
          rapi.invoke(session::widen(library), session::widen(function), input, &reply))) {
    rapi.getLastError();
    return false;
  }
  return true;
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
  bool set = copyAndInvoke(rapi_, copied, session::kClockLibrary, session::kClockFunction, input);
  rapi_.uninit();
  return set ? 1 : 0;
}

// After an update: the handheld restarts into its new system, which the
// restarted synchronisation service connects. Its clock can only be set
// once that connection is up.
bool DeviceSession::setDeviceClockWhenConnected(uint32_t waitMs) {
  bool connected = rapi_.waitForConnection(initRecord_, waitMs) == ConnectionWait::signalled;
  bool set = connected && setDeviceClock() == 1;
  rapi_.uninit();
  if (!set) {
    debugOut(connected ? "\r\n The handheld's clock could not be set \r\n"
                       : "\r\n The handheld did not connect again: its clock was not set \r\n");
  }
  return set;
}

}  // namespace vk
