// ActiveSync's presence on the desktop: its version, the desktop's Windows
// family, stopping its processes and starting its connection manager again.
#include <string>

#include "flash/language.h"
#include "platform/clock.h"
#include "platform/debug_out.h"
#include "session/ascii_text.h"
#include "session/device_session.h"

namespace vk {
namespace {

struct FamilyRule {
  const char* mark;
  int family;
};

// Tested in this order: "4." or "3." before "5.".
constexpr FamilyRule kFamilyRules[] = {
    {"4.", kFamilyNt4},
    {"3.", kFamilyNt4},
    {"5.", kFamilyNt5},
};

constexpr uint32_t kVersionMajorFactor = 10;

}  // namespace

bool DeviceSession::checkActiveSyncVersion() {
  std::optional<ActiveSyncVersion> version = processes_.activeSyncVersion();
  if (!version) {
    debugOut("ActiveSync is not installed\r\n");
    return false;
  }
  uint32_t combined = version->major * kVersionMajorFactor + version->minor;
  return combined >= session::kMinActiveSyncVersion;
}

int DeviceSession::getWindowsFamily() {
  std::optional<std::string> text = processes_.windowsVersionText();
  if (!text) return kFamilyOther;
  for (const FamilyRule& rule : kFamilyRules) {
    if (text->find(rule.mark) != std::string::npos) return rule.family;
  }
  return kFamilyOther;
}

void DeviceSession::stopActiveSync() {
  sleepMs(session::kStopActiveSyncPauseMs);
  terminateProcessByImageName(session::kConnectionManagerImage);
  sleepMs(session::kStopActiveSyncPauseMs);
  terminateProcessByImageName(session::kCommunicationImage);
  sleepMs(session::kStopActiveSyncPauseMs);
}

void DeviceSession::terminateProcessByImageName(const std::string& name) {
  // A lower-cased copy: the caller's text stays as it is.
  const std::string wanted = session::lowerAscii(name);
  int family = getWindowsFamily();
  if (family == kFamilyNt4) {
    stopActiveSyncWindows();
    return;
  }
  ProcessListing how = family == kFamilyNt5 ? ProcessListing::psapi : ProcessListing::toolhelp;
  std::optional<std::vector<ProcessEntry>> processes = processes_.listProcesses(how);
  if (!processes) return;
  for (const ProcessEntry& process : *processes) {
    if (session::lowerAscii(process.imageName).find(wanted) == std::string::npos) continue;
    processes_.terminate(process.id);
    return;  // at most one process per call
  }
}

void DeviceSession::terminateProcessByWindowTitle(const std::string& title) {
  for (const WindowEntry& window : processes_.listTopLevelWindows()) {
    if (!equalsIgnoreCase(window.title, title)) continue;
    processes_.terminate(window.processId);
    return;
  }
}

void DeviceSession::stopActiveSyncWindows() {
  terminateProcessByWindowTitle(session::kManagerWindowTitle);
  sleepMs(session::kWindowsPauseMs);
  terminateProcessByWindowTitle(session::kThunkWindowTitle);
}

void DeviceSession::restartActiveSync() {
  std::optional<std::string> path = processes_.activeSyncManagerPath();
  if (!path) return;
  processes_.startProgram(*path);
}

}  // namespace vk
