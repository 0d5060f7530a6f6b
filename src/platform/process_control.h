// Process seam: what the suite asks of the desktop about the synchronisation
// service (ActiveSync): its installed version, the desktop's Windows family,
// finding and ending its processes, and starting its connection manager.
//
// Win32 (win32/process_control_win32.cpp):
// - activeSyncVersion: HKLM "SOFTWARE\Microsoft\Windows CE Services", values
//   "MajorVersion"/"MinorVersion" into 4-byte buffers zeroed first; a value
//   that is missing, shorter than 4 bytes or not a 32-bit number counts as 0;
//   nothing when the key cannot be opened.
// - windowsVersionText: HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion",
//   value "CurrentVersion" into a 100-byte buffer (terminated).
// - listProcesses(psapi): "PSAPI.DLL" by name, EnumProcesses into a buffer of
//   1024 bytes doubled while the returned count fills it (up to 4 MiB), each
//   process opened to read its modules, its first module's file name (260
//   bytes; empty when it cannot be read).
// - listProcesses(toolhelp): "Kernel32.DLL" by name, CreateToolhelp32Snapshot
//   (flags 2, process 0), Process32First/Next with a 296-byte record.
// - listTopLevelWindows: the desktop's windows in z-order from the top,
//   child windows passed over with a 1 ms pause each, titles of at most 100
//   characters.
// - terminate: OpenProcess with the right to terminate (Windows NT 5 refuses
//   the all-access mask of newer headers), TerminateProcess with exit code 0,
//   CloseHandle.
// - activeSyncManagerPath: the default value (256-byte buffer, terminated) of HKLM
//   "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\WCESCOMM.EXE".
// - startProgram: CreateProcessA with an empty command line, no inherited
//   handles, creation flag 0x10 (new console), show command 5; not waited for.
// POSIX: there is no ActiveSync; every call does nothing and says so on the
// debug output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vk {

struct ActiveSyncVersion {
  uint32_t major = 0;  // 0 when the value could not be read
  uint32_t minor = 0;
};

// The two ways of listing processes.
enum class ProcessListing { psapi, toolhelp };

struct ProcessEntry {
  uint32_t id = 0;
  // PSAPI: the first module's full file name; Toolhelp: the executable name.
  std::string imageName;
};

struct WindowEntry {
  uint32_t processId = 0;
  std::string title;
};

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;

  // Nothing when the service's key cannot be opened.
  virtual std::optional<ActiveSyncVersion> activeSyncVersion() = 0;
  // The desktop's "CurrentVersion" text; nothing when the key or value is missing.
  virtual std::optional<std::string> windowsVersionText() = 0;

  // The running processes in the order the platform lists them; nothing when
  // the listing library, an entry point, the buffer or the snapshot fails.
  virtual std::optional<std::vector<ProcessEntry>> listProcesses(ProcessListing how) = 0;
  // Top-level windows in z-order, each with its owner's process ID.
  virtual std::vector<WindowEntry> listTopLevelWindows() = 0;
  // Ends the process with exit code 0; false when it cannot be opened or ended.
  virtual bool terminate(uint32_t processId) = 0;

  // The connection manager's program path; nothing when it is not registered.
  virtual std::optional<std::string> activeSyncManagerPath() = 0;
  // Starts `path` without waiting for it; false when it cannot be started.
  virtual bool startProgram(const std::string& path) = 0;
};

std::unique_ptr<ProcessControl> makePlatformProcessControl();

}  // namespace vk
