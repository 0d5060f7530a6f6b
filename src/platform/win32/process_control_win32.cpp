#include <tlhelp32.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/process_control.h"

namespace vk {
namespace {

constexpr const char* kActiveSyncKey = "SOFTWARE\\Microsoft\\Windows CE Services";
constexpr const char* kWindowsVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kWindowsVersionValue = "CurrentVersion";
constexpr const char* kManagerPathKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WCESCOMM.EXE";

constexpr DWORD kVersionTextBytes = 100;
constexpr DWORD kManagerPathBytes = 256;
constexpr DWORD kModuleNameBytes = 260;
constexpr DWORD kWindowTitleChars = 100;
constexpr uint32_t kChildWindowPauseMs = 1;

// PSAPI's process list starts at 1024 bytes and doubles while it comes back
// full; a list this large is taken for a broken call.
constexpr DWORD kFirstProcessListBytes = 1024;
constexpr DWORD kMaxProcessListBytes = 4u << 20;
// Walks of the snapshot and the window list end here whatever the system says.
constexpr size_t kMaxEntries = 1u << 16;

// Toolhelp's ANSI record as the snapshot walk expects its size field.
constexpr DWORD kProcessEntryBytes = 296;
static_assert(sizeof(void*) != 4 || sizeof(PROCESSENTRY32) == kProcessEntryBytes,
              "the ANSI process record is 296 bytes on 32-bit Windows");

// The rights each use needs. Windows NT 5 refuses the all-access mask of
// newer headers, so asking for it would open no process there at all.
constexpr DWORD kReadModulesAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
constexpr DWORD kTerminateAccess = PROCESS_TERMINATE;
constexpr UINT kTerminatedExitCode = 0;

class KeyHandle {
 public:
  KeyHandle(HKEY root, const char* path) {
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~KeyHandle() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// A registered 32-bit number; 0 when it is missing, of another type or size.
uint32_t readNumber(HKEY key, const char* name) {
  DWORD number = 0;
  DWORD type = 0;
  DWORD bytes = sizeof number;
  const LONG status =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &bytes);
  if (status != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof number) return 0;
  return number;
}

// A text value read into a buffer of `capacity` bytes, cut at its first zero
// (always terminated: the last byte is never offered to the call).
std::optional<std::string> readText(HKEY key, const char* name, DWORD capacity) {
  std::vector<char> buffer(capacity, '\0');
  DWORD bytes = capacity - 1;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                       &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::string(buffer.data(), strnlen(buffer.data(), capacity - 1));
}

class Library {
 public:
  explicit Library(const char* name) : module_(LoadLibraryA(name)) {}
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool loaded() const { return module_ != nullptr; }

  // Resolves `name` into `slot`; false when it is missing.
  template <typename Call>
  bool resolve(const char* name, Call* slot) const {
    const FARPROC address = GetProcAddress(module_, name);
    static_assert(sizeof address == sizeof *slot, "entry points are plain code addresses");
    std::memcpy(slot, &address, sizeof address);
    return address != nullptr;
  }

 private:
  HMODULE module_;
};

using EnumProcessesCall = BOOL(WINAPI*)(DWORD* ids, DWORD bytes, DWORD* returned);
using EnumProcessModulesCall = BOOL(WINAPI*)(HANDLE process, HMODULE* modules, DWORD bytes,
                                             DWORD* needed);
using ModuleFileNameCall = DWORD(WINAPI*)(HANDLE process, HMODULE module, char* name,
                                          DWORD capacity);
using SnapshotCall = HANDLE(WINAPI*)(DWORD flags, DWORD processId);
using ProcessWalkCall = BOOL(WINAPI*)(HANDLE snapshot, PROCESSENTRY32* entry);

struct PsapiCalls {
  EnumProcessesCall enumProcesses = nullptr;
  EnumProcessModulesCall enumModules = nullptr;
  ModuleFileNameCall moduleFileName = nullptr;
};

// The process IDs, the buffer doubled while the list fills it.
std::optional<std::vector<DWORD>> processIds(const PsapiCalls& calls) {
  for (DWORD bytes = kFirstProcessListBytes; bytes <= kMaxProcessListBytes; bytes *= 2) {
    std::vector<DWORD> ids(bytes / sizeof(DWORD));
    DWORD returned = 0;
    if (!calls.enumProcesses(ids.data(), bytes, &returned)) return std::nullopt;
    if (returned < bytes) {
      ids.resize(returned / sizeof(DWORD));
      return ids;
    }
  }
  return std::nullopt;
}

// The file name of the process's first module; empty when it cannot be read.
std::string firstModuleName(const PsapiCalls& calls, DWORD id) {
  HANDLE process = OpenProcess(kReadModulesAccess, FALSE, id);
  if (process == nullptr) return {};
  std::string name;
  HMODULE module = nullptr;
  DWORD needed = 0;
  char buffer[kModuleNameBytes] = {};
  if (calls.enumModules(process, &module, sizeof module, &needed) &&
      calls.moduleFileName(process, module, buffer, kModuleNameBytes - 1) > 0) {
    name.assign(buffer, strnlen(buffer, kModuleNameBytes - 1));
  }
  CloseHandle(process);
  return name;
}

std::optional<std::vector<ProcessEntry>> listWithPsapi() {
  const Library psapi("PSAPI.DLL");
  PsapiCalls calls;
  if (!psapi.loaded() || !psapi.resolve("EnumProcesses", &calls.enumProcesses) ||
      !psapi.resolve("EnumProcessModules", &calls.enumModules) ||
      !psapi.resolve("GetModuleFileNameExA", &calls.moduleFileName)) {
    return std::nullopt;
  }
  const std::optional<std::vector<DWORD>> ids = processIds(calls);
  if (!ids) return std::nullopt;
  std::vector<ProcessEntry> entries;
  for (const DWORD id : *ids) entries.push_back(ProcessEntry{id, firstModuleName(calls, id)});
  return entries;
}

std::optional<std::vector<ProcessEntry>> listWithToolhelp() {
  const Library kernel("Kernel32.DLL");
  SnapshotCall snapshotOf = nullptr;
  ProcessWalkCall first = nullptr;
  ProcessWalkCall next = nullptr;
  if (!kernel.loaded() || !kernel.resolve("CreateToolhelp32Snapshot", &snapshotOf) ||
      !kernel.resolve("Process32First", &first) || !kernel.resolve("Process32Next", &next)) {
    return std::nullopt;
  }
  const HANDLE snapshot = snapshotOf(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<ProcessEntry> entries;
  PROCESSENTRY32 entry{};
  entry.dwSize = kProcessEntryBytes;
  for (BOOL more = first(snapshot, &entry); more && entries.size() < kMaxEntries;
       more = next(snapshot, &entry)) {
    const char* name = entry.szExeFile;
    entries.push_back(ProcessEntry{entry.th32ProcessID,
                                   std::string(name, strnlen(name, sizeof entry.szExeFile))});
  }
  CloseHandle(snapshot);
  return entries;
}

class Win32ProcessControl : public ProcessControl {
 public:
  std::optional<ActiveSyncVersion> activeSyncVersion() override {
    const KeyHandle key(HKEY_LOCAL_MACHINE, kActiveSyncKey);
    if (key.get() == nullptr) return std::nullopt;
    return ActiveSyncVersion{readNumber(key.get(), "MajorVersion"),
                             readNumber(key.get(), "MinorVersion")};
  }

  std::optional<std::string> windowsVersionText() override {
    const KeyHandle key(HKEY_LOCAL_MACHINE, kWindowsVersionKey);
    if (key.get() == nullptr) return std::nullopt;
    return readText(key.get(), kWindowsVersionValue, kVersionTextBytes);
  }

  std::optional<std::vector<ProcessEntry>> listProcesses(ProcessListing how) override {
    return how == ProcessListing::psapi ? listWithPsapi() : listWithToolhelp();
  }

  std::vector<WindowEntry> listTopLevelWindows() override {
    std::vector<WindowEntry> windows;
    size_t visited = 0;
    for (HWND window = GetTopWindow(nullptr); window != nullptr && visited < kMaxEntries;
         window = GetWindow(window, GW_HWNDNEXT), ++visited) {
      if (GetParent(window) != nullptr) {
        sleepMs(kChildWindowPauseMs);
        continue;
      }
      DWORD processId = 0;
      GetWindowThreadProcessId(window, &processId);
      char title[kWindowTitleChars + 1] = {};
      const int length = GetWindowTextA(window, title, sizeof title);
      windows.push_back(WindowEntry{processId, std::string(title, length > 0 ? length : 0)});
    }
    return windows;
  }

  bool terminate(uint32_t processId) override {
    HANDLE process = OpenProcess(kTerminateAccess, FALSE, processId);
    if (process == nullptr) return false;
    const bool ended = TerminateProcess(process, kTerminatedExitCode) != FALSE;
    CloseHandle(process);
    return ended;
  }

  std::optional<std::string> activeSyncManagerPath() override {
    const KeyHandle key(HKEY_LOCAL_MACHINE, kManagerPathKey);
    if (key.get() == nullptr) return std::nullopt;
    return readText(key.get(), nullptr, kManagerPathBytes);
  }

  bool startProgram(const std::string& path) override {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    char emptyCommandLine[1] = {'\0'};
    if (!CreateProcessA(path.c_str(), emptyCommandLine, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &started)) {
      return false;
    }
    // Neither waited for nor watched.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
  }
};

}  // namespace

std::unique_ptr<ProcessControl> makePlatformProcessControl() {
  return std::make_unique<Win32ProcessControl>();
}

}  // namespace vk
