#include <windows.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/debug_out.h"
#include "platform/remote_api.h"
#include "platform/win32/rapi_library.h"

namespace vk {
namespace win32 {
namespace {

// The remote API's records and entry points, declared from their documented
// layouts and signatures (all __stdcall).
struct RapiInitBlock {
  DWORD size;
  HANDLE connectedEvent;
  LONG connectResult;
};
static_assert(sizeof(void*) != 4 || sizeof(RapiInitBlock) == kRapiInitRecordSize,
              "the remote API's initialisation record is 12 bytes on 32-bit Windows");

using InitExCall = LONG(WINAPI*)(RapiInitBlock*);
using UninitCall = LONG(WINAPI*)();
using InvokeCall = LONG(WINAPI*)(const wchar_t* library, const wchar_t* function, DWORD inputBytes,
                                 BYTE* input, DWORD* outputBytes, BYTE** output, void** stream,
                                 DWORD reserved);
using CreateFileCall = HANDLE(WINAPI*)(const wchar_t* path, DWORD access, DWORD share,
                                       SECURITY_ATTRIBUTES* security, DWORD disposition,
                                       DWORD attributes, HANDLE templateFile);
using WriteFileCall = BOOL(WINAPI*)(HANDLE file, const void* data, DWORD count, DWORD* written,
                                    OVERLAPPED* overlapped);
using CloseHandleCall = BOOL(WINAPI*)(HANDLE handle);
using RapiGetErrorCall = LONG(WINAPI*)();
using GetLastErrorCall = DWORD(WINAPI*)();
using PowerStatusCall = BOOL(WINAPI*)(BYTE* status, BOOL refresh);

struct EntryPoints {
  InitExCall initEx = nullptr;
  UninitCall uninit = nullptr;
  InvokeCall invoke = nullptr;
  CreateFileCall createFile = nullptr;
  WriteFileCall writeFile = nullptr;
  CloseHandleCall closeHandle = nullptr;
  RapiGetErrorCall rapiGetError = nullptr;
  GetLastErrorCall getLastError = nullptr;
  PowerStatusCall powerStatus = nullptr;
};

// Casts the resolved address to the slot's own type.
template <typename Call>
void store(FARPROC address, Call* slot) {
  static_assert(sizeof(FARPROC) == sizeof(Call), "entry points are plain code addresses");
  std::memcpy(slot, &address, sizeof address);
}

struct EntryName {
  const char* name;
  void (*bind)(FARPROC, EntryPoints*);
};

constexpr EntryName kEntryNames[] = {
    {"CeRapiInitEx", [](FARPROC a, EntryPoints* e) { store(a, &e->initEx); }},
    {"CeRapiUninit", [](FARPROC a, EntryPoints* e) { store(a, &e->uninit); }},
    {"CeRapiInvoke", [](FARPROC a, EntryPoints* e) { store(a, &e->invoke); }},
    {"CeCreateFile", [](FARPROC a, EntryPoints* e) { store(a, &e->createFile); }},
    {"CeWriteFile", [](FARPROC a, EntryPoints* e) { store(a, &e->writeFile); }},
    {"CeCloseHandle", [](FARPROC a, EntryPoints* e) { store(a, &e->closeHandle); }},
    {"CeRapiGetError", [](FARPROC a, EntryPoints* e) { store(a, &e->rapiGetError); }},
    {"CeGetLastError", [](FARPROC a, EntryPoints* e) { store(a, &e->getLastError); }},
    {"CeGetSystemPowerStatusEx", [](FARPROC a, EntryPoints* e) { store(a, &e->powerStatus); }},
};

const wchar_t* wide(const std::u16string& text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 on Windows");
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

DWORD waitMilliseconds(uint32_t nominalMs) {
  const auto wall = std::chrono::ceil<std::chrono::milliseconds>(scaled(nominalMs)).count();
  return static_cast<DWORD>(std::min<long long>(wall, INFINITE - 1));
}

class LibraryRemoteApi : public RemoteApi {
 public:
  explicit LibraryRemoteApi(const std::string& library) { load(library); }
  ~LibraryRemoteApi() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LibraryRemoteApi(const LibraryRemoteApi&) = delete;
  LibraryRemoteApi& operator=(const LibraryRemoteApi&) = delete;

  RapiResult initEx(RapiInitRecord& record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    connectedEvent_ = nullptr;
    if (!usable()) return kRapiFail;
    // The library writes the connection's result into this block when the
    // connection comes up, so it lives as long as this object.
    block_ = RapiInitBlock{record.size, nullptr, kRapiOk};
    const LONG result = calls_.initEx(&block_);
    if (result >= 0) connectedEvent_ = block_.connectedEvent;
    return result;
  }

  ConnectionWait waitForConnection(RapiInitRecord& record, uint32_t ms) override {
    HANDLE event = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      event = connectedEvent_;
    }
    if (event == nullptr) return ConnectionWait::failed;
    switch (WaitForSingleObject(event, waitMilliseconds(ms))) {
      case WAIT_OBJECT_0: {
        std::lock_guard<std::mutex> lock(mutex_);
        record.result = block_.connectResult;
        return ConnectionWait::signalled;
      }
      case WAIT_TIMEOUT:
        return ConnectionWait::timedOut;
      default:
        return ConnectionWait::failed;
    }
  }

  RapiResult uninit() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The event belongs to the connection that ends here.
    connectedEvent_ = nullptr;
    return usable() ? calls_.uninit() : kRapiFail;
  }

  RapiResult invoke(const std::u16string& library, const std::u16string& function,
                    const std::vector<uint8_t>& input, std::vector<uint8_t>* output) override {
    std::lock_guard<std::mutex> lock(mutex_);
    output->clear();
    if (!usable()) return kRapiFail;
    std::vector<BYTE> in(input.begin(), input.end());
    DWORD outBytes = 0;
    BYTE* out = nullptr;
    const LONG result =
        calls_.invoke(wide(library), wide(function), static_cast<DWORD>(in.size()),
                      in.empty() ? nullptr : in.data(), &outBytes, &out, nullptr, 0);
    // The reply buffer is the caller's to free, whatever the result.
    if (out != nullptr) {
      output->assign(out, out + outBytes);
      LocalFree(out);
    }
    return result;
  }

  RemoteHandle createFile(const std::u16string& path, uint32_t access, uint32_t share,
                          uint32_t disposition, uint32_t attributes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!usable()) return kInvalidRemoteHandle;
    const HANDLE file =
        calls_.createFile(wide(path), access, share, nullptr, disposition, attributes, nullptr);
    return static_cast<RemoteHandle>(reinterpret_cast<uintptr_t>(file));
  }

  bool writeFile(RemoteHandle file, const uint8_t* data, uint32_t count,
                 uint32_t* written) override {
    std::lock_guard<std::mutex> lock(mutex_);
    *written = 0;
    if (!usable()) return false;
    DWORD done = 0;
    const BOOL ok = calls_.writeFile(handleOf(file), data, count, &done, nullptr);
    *written = done;
    return ok != FALSE;
  }

  bool closeHandle(RemoteHandle file) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return usable() && calls_.closeHandle(handleOf(file)) != FALSE;
  }

  uint32_t rapiGetError() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return usable() ? static_cast<uint32_t>(calls_.rapiGetError()) : loadError_;
  }

  uint32_t getLastError() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return usable() ? calls_.getLastError() : loadError_;
  }

  bool getSystemPowerStatusEx(PowerStatus* status, bool refresh) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!usable()) return false;
    PowerStatus fresh;
    if (!calls_.powerStatus(fresh.bytes.data(), refresh ? TRUE : FALSE)) return false;
    *status = fresh;
    return true;
  }

 private:
  static HANDLE handleOf(RemoteHandle file) {
    // Handheld handles are 32-bit values; INVALID_HANDLE_VALUE stays itself.
    return file == kInvalidRemoteHandle ? INVALID_HANDLE_VALUE
                                        : reinterpret_cast<HANDLE>(static_cast<uintptr_t>(file));
  }

  bool usable() const { return loadError_ == ERROR_SUCCESS; }

  void load(const std::string& library) {
    module_ = LoadLibraryA(library.c_str());
    if (module_ == nullptr) {
      loadError_ = ERROR_MOD_NOT_FOUND;
      debugOut("\r\n" + library + " cannot be loaded: the remote API is not installed\r\n");
      return;
    }
    for (const EntryName& entry : kEntryNames) {
      const FARPROC address = GetProcAddress(module_, entry.name);
      if (address == nullptr) {
        loadError_ = ERROR_PROC_NOT_FOUND;
        debugOut("\r\n" + library + " has no entry point " + entry.name + "\r\n");
        FreeLibrary(module_);
        module_ = nullptr;
        return;
      }
      entry.bind(address, &calls_);
    }
  }

  std::mutex mutex_;
  HMODULE module_ = nullptr;
  DWORD loadError_ = ERROR_SUCCESS;
  EntryPoints calls_;
  RapiInitBlock block_{};
  HANDLE connectedEvent_ = nullptr;
};

}  // namespace

std::unique_ptr<RemoteApi> makeLibraryRemoteApi(const std::string& library) {
  return std::make_unique<LibraryRemoteApi>(library);
}

}  // namespace win32

// On Windows the synchronisation service's library is the way to the
// handheld; `endpoint` names the virtual handheld on POSIX only (the test
// forwarder library finds it through VK_RAPI itself).
std::unique_ptr<RemoteApi> makePlatformRemoteApi(const std::string& /*endpoint*/) {
  return win32::makeLibraryRemoteApi(win32::kRapiLibraryName);
}

}  // namespace vk
