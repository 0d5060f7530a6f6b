#include "patch/win32/wizard_launcher.h"

#include "platform/debug_out.h"

namespace vk {
namespace {

// The start-up record the wizard is started with: the show-window flag and
// "show normally".
constexpr DWORD kNewConsole = CREATE_NEW_CONSOLE;  // 0x10
constexpr WORD kShowNormally = SW_SHOW;            // 5
static_assert(kNewConsole == 0x10 && kShowNormally == 5);
#ifndef _WIN64
static_assert(sizeof(STARTUPINFOA) == 68, "the 32-bit start-up record");
#endif

}  // namespace

bool WizardLauncher::start() {
  if (used_.exchange(true)) return false;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = kShowNormally;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program_.c_str(), nullptr, nullptr, nullptr, FALSE, kNewConsole, nullptr,
                      nullptr, &startup, &process)) {
    debugOut("\r\n Start VkUpgradeUt Error! \r\n");
    return false;
  }
  // Nothing waits for the wizard: its handles are not needed.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace vk
