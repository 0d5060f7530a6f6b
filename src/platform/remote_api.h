// Remote-API seam: the calls the desktop makes to the handheld while it runs
// its operating system (the synchronisation service's "RAPI").
//
// Win32: "rapi.dll" is loaded by name at run time and each method calls the
// entry point of the same name (CeRapiInitEx, CeRapiUninit, CeRapiInvoke,
// CeCreateFile, CeWriteFile, CeCloseHandle, CeRapiGetError, CeGetLastError,
// CeGetSystemPowerStatusEx), resolved with our own declarations. A missing
// library or entry point makes every call fail as a handheld that never
// connects would (initEx fails, the connection is never signalled).
// POSIX: the virtual handheld over loopback TCP (posix/remote_api_posix.cpp).
// Tests: recording fakes.
//
// All methods are called from one thread at a time, except
// getSystemPowerStatusEx, which the power poll calls from its own thread while
// the main thread may call it too; implementations serialise internally.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vk {

// HRESULT values as the remote API returns them.
using RapiResult = int32_t;
constexpr RapiResult kRapiOk = 0;                                             // S_OK
constexpr RapiResult kRapiFail = static_cast<RapiResult>(0x80004005u);        // E_FAIL
constexpr RapiResult kRapiUnexpected = static_cast<RapiResult>(0x8000FFFFu);  // E_UNEXPECTED
inline bool rapiSucceeded(RapiResult result) {
  return result >= 0;
}

// Win32 error codes the session looks at (CeRapiGetError / CeGetLastError).
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorAlreadyExists = 183;

// The size of the platform's RAPIINIT record on 32-bit Windows (DWORD cbSize,
// HANDLE heRapiInit, HRESULT hrRapiInit), set before every initEx.
constexpr uint32_t kRapiInitRecordSize = 12;

// The one initialisation record of the process. `size` is the record's
// cbSize; the implementation keeps the platform record (and its event)
// itself, so this record only carries what the callers read and write.
struct RapiInitRecord {
  uint32_t size = 0;
  // hrRapiInit: the connection's result once its event was signalled.
  RapiResult result = kRapiOk;
};

// The outcome of a wait on the connection event (WaitForSingleObject).
enum class ConnectionWait {
  signalled,  // WAIT_OBJECT_0: the connection is up
  timedOut,   // WAIT_TIMEOUT
  failed,     // WAIT_FAILED (no event: initEx failed or was never called)
};

// Handles of files on the handheld; kInvalidRemoteHandle = INVALID_HANDLE_VALUE.
using RemoteHandle = uint32_t;
constexpr RemoteHandle kInvalidRemoteHandle = 0xFFFFFFFFu;

// CeCreateFile arguments the session uses.
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kFileShareRead = 0x00000001u;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kFileAttributeNormal = 0x00000080u;

// SYSTEM_POWER_STATUS_EX as the handheld fills it (24 bytes, little-endian);
// the session reads only byte 0, the AC line status.
constexpr size_t kPowerStatusBytes = 24;
struct PowerStatus {
  std::array<uint8_t, kPowerStatusBytes> bytes{};
  uint8_t acLineStatus() const { return bytes[0]; }
};
constexpr uint8_t kAcOffline = 0;
constexpr uint8_t kAcOnline = 1;
constexpr uint8_t kAcUnknown = 255;

// Longest UTF-16 text passed to the handheld, terminator included.
constexpr size_t kMaxRemotePathUnits = 512;

class RemoteApi {
 public:
  virtual ~RemoteApi() = default;

  // CeRapiInitEx. `record.size` must be kRapiInitRecordSize (other sizes
  // fail with kRapiFail as the platform does). Returns at once; the
  // connection comes up in the background and signals the event that
  // waitForConnection waits on. A failed call leaves no event to wait on.
  virtual RapiResult initEx(RapiInitRecord& record) = 0;
  // Waits at most the nominal time `ms` (scaled, platform/clock.h) for the
  // event of the last initEx; on `signalled` copies hrRapiInit into
  // `record.result`.
  virtual ConnectionWait waitForConnection(RapiInitRecord& record, uint32_t ms) = 0;
  // CeRapiUninit: closes the connection (harmless when none is open).
  virtual RapiResult uninit() = 0;

  // CeRapiInvoke in block mode: runs `function` of `library` (UTF-16, no
  // directory; the handheld loads it from \Windows) with `input`, and fills
  // `output` with the reply (the implementation frees the platform's buffer).
  virtual RapiResult invoke(const std::u16string& library, const std::u16string& function,
                            const std::vector<uint8_t>& input, std::vector<uint8_t>* output) = 0;

  // CeCreateFile (no security attributes, no template); kInvalidRemoteHandle
  // on failure, the reason then from rapiGetError/getLastError.
  virtual RemoteHandle createFile(const std::u16string& path, uint32_t access, uint32_t share,
                                  uint32_t disposition, uint32_t attributes) = 0;
  // CeWriteFile: true on success; `written` receives the count written.
  virtual bool writeFile(RemoteHandle file, const uint8_t* data, uint32_t count,
                         uint32_t* written) = 0;
  virtual bool closeHandle(RemoteHandle file) = 0;

  // CeRapiGetError and CeGetLastError, as DWORDs.
  virtual uint32_t rapiGetError() = 0;
  virtual uint32_t getLastError() = 0;

  // CeGetSystemPowerStatusEx; false when the status cannot be read.
  virtual bool getSystemPowerStatusEx(PowerStatus* status, bool refresh) = 0;
};

// This platform's remote API. Win32: rapi.dll. POSIX: the virtual handheld
// at `endpoint` ("HOST:PORT"), or, when it is empty, at the address in the
// environment variable VK_RAPI; with neither it never connects and says so
// on the debug output.
std::unique_ptr<RemoteApi> makePlatformRemoteApi(const std::string& endpoint = {});

}  // namespace vk
