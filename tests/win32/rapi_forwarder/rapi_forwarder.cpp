// A "rapi.dll" for tests: the remote API's entry points, each forwarded as
// one request of the wire protocol (platform/rapi_wire.h) to the virtual
// handheld named by the environment variable VK_RAPI ("HOST:PORT"). Windows
// programs load it by name exactly as they load the synchronisation
// service's library; it never ships beside them.
//
// Built without CeGetSystemPowerStatusEx (VK_FORWARDER_WITHOUT_POWER_STATUS)
// it stands for a library that lacks an entry point.
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "platform/rapi_wire.h"
#include "winsock_frames.h"

namespace {

// The remote API's initialisation record, as callers pass it.
struct RapiInitBlock {
  DWORD size;
  HANDLE connectedEvent;
  LONG connectResult;
};

constexpr DWORD kRapiInitBlockSize = 12;
constexpr LONG kOk = 0;
constexpr LONG kFail = static_cast<LONG>(0x80004005u);
constexpr LONG kNotImplemented = static_cast<LONG>(0x80004001u);
constexpr LONG kInvalidArgument = static_cast<LONG>(0x80070057u);
constexpr DWORD kNotConnected = ERROR_NOT_CONNECTED;
constexpr const char* kEndpointVariable = "VK_RAPI";
constexpr DWORD kEndpointChars = 256;
constexpr DWORD kReplyTimeoutMs = 10000;
constexpr DWORD kPowerStatusBytes = 24;

struct Reply {
  std::vector<uint8_t> body;
  // A reader placed after the code and the two error words.
  vk::wire::Reader fields() const {
    vk::wire::Reader reader(body.data(), body.size());
    reader.u32();
    reader.u32();
    return reader;
  }
};

// One connection to the handheld, one request at a time.
class Link {
 public:
  std::mutex& mutex() { return mutex_; }

  bool open() {
    close();
    char endpoint[kEndpointChars] = {};
    const DWORD length = GetEnvironmentVariableA(kEndpointVariable, endpoint, kEndpointChars);
    if (length == 0 || length >= kEndpointChars) return false;
    socket_ = vk::wire::connectToEndpoint(endpoint);
    return socket_ != INVALID_SOCKET;
  }

  void close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

  // Sends `request` and reads its reply, keeping the reply's error words; a
  // connection that fails in between is closed.
  std::optional<Reply> call(const vk::wire::Writer& request, uint8_t code) {
    if (socket_ == INVALID_SOCKET) return failed(kNotConnected);
    if (!vk::wire::sendFrameOn(socket_, request.finish())) return failed(kNotConnected);
    std::optional<std::vector<uint8_t>> body = vk::wire::receiveFrameOn(socket_, kReplyTimeoutMs);
    if (!body) return failed(kNotConnected);
    Reply reply{std::move(*body)};
    vk::wire::Reader reader(reply.body.data(), reply.body.size());
    const uint32_t rapiError = reader.u32();
    const uint32_t lastError = reader.u32();
    if (!reader.ok() || reader.code() != (code | vk::wire::kReplyFlag)) return failed(kFail);
    rapiError_ = rapiError;
    lastError_ = lastError;
    return reply;
  }

  DWORD rapiError() const { return rapiError_; }
  DWORD lastError() const { return lastError_; }

 private:
  std::optional<Reply> failed(DWORD error) {
    close();
    rapiError_ = error;
    lastError_ = error;
    return std::nullopt;
  }

  std::mutex mutex_;
  SOCKET socket_ = INVALID_SOCKET;
  DWORD rapiError_ = 0;
  DWORD lastError_ = 0;
};

Link& link() {
  static Link instance;
  return instance;
}

// The event the last initialisation handed out, closed by the next one or
// by the uninitialisation.
HANDLE& connectedEvent() {
  static HANDLE event = nullptr;
  return event;
}

// Initialisations not yet undone: as the platform's library counts them,
// each uninitialisation undoes one and the last closes the connection.
int& users() {
  static int count = 0;
  return count;
}

// The last initialisation's connection result, handed to nested ones.
LONG& connectResult() {
  static LONG result = 0;
  return result;
}

void dropEvent() {
  if (connectedEvent() != nullptr) CloseHandle(connectedEvent());
  connectedEvent() = nullptr;
}

// A zero-terminated UTF-16 text of at most kMaxTextUnits units; nothing when
// it is longer.
std::optional<std::u16string> textOf(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  std::u16string units;
  for (size_t i = 0; text[i] != L'\0'; ++i) {
    if (i >= vk::wire::kMaxTextUnits) return std::nullopt;
    units += static_cast<char16_t>(text[i]);
  }
  return units;
}

}  // namespace

extern "C" {

__declspec(dllexport) LONG WINAPI CeRapiInitEx(RapiInitBlock* init) {
  if (init == nullptr || init->size != kRapiInitBlockSize) return kFail;
  std::lock_guard<std::mutex> lock(link().mutex());
  if (users() > 0 && connectedEvent() != nullptr) {
    ++users();
    init->connectedEvent = connectedEvent();
    init->connectResult = connectResult();
    return kOk;
  }
  dropEvent();
  if (!link().open()) return kFail;
  const std::optional<Reply> reply =
      link().call(vk::wire::Writer(vk::wire::kInit), vk::wire::kInit);
  if (!reply) return kFail;
  vk::wire::Reader fields = reply->fields();
  const LONG result = static_cast<LONG>(fields.u32());
  const bool connected = fields.u8() != 0;
  if (!fields.complete()) return kFail;
  connectedEvent() = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (connectedEvent() == nullptr) return kFail;
  init->connectedEvent = connectedEvent();
  users() = 1;
  connectResult() = result;
  if (connected) {
    init->connectResult = result;
    SetEvent(connectedEvent());
  }
  return kOk;
}

__declspec(dllexport) LONG WINAPI CeRapiUninit() {
  std::lock_guard<std::mutex> lock(link().mutex());
  if (users() > 0 && --users() > 0) return kOk;
  link().call(vk::wire::Writer(vk::wire::kUninit), vk::wire::kUninit);
  link().close();
  dropEvent();
  return kOk;
}

__declspec(dllexport) LONG WINAPI
    CeRapiInvoke(const wchar_t* library, const wchar_t* function, DWORD inputBytes, BYTE* input,
                 DWORD* outputBytes, BYTE** output, void** stream, DWORD /*reserved*/) {
  // Only block mode: the stream interface is not offered.
  if (stream != nullptr) return kNotImplemented;
  if (outputBytes != nullptr) *outputBytes = 0;
  if (output != nullptr) *output = nullptr;
  const std::optional<std::u16string> libraryText = textOf(library);
  const std::optional<std::u16string> functionText = textOf(function);
  if (!libraryText || !functionText || inputBytes > vk::wire::kMaxBlobBytes ||
      (inputBytes > 0 && input == nullptr)) {
    return kInvalidArgument;
  }
  std::lock_guard<std::mutex> lock(link().mutex());
  vk::wire::Writer request(vk::wire::kInvoke);
  request.text(*libraryText).text(*functionText).blob(input, inputBytes);
  const std::optional<Reply> reply = link().call(request, vk::wire::kInvoke);
  if (!reply) return kFail;
  vk::wire::Reader fields = reply->fields();
  const LONG result = static_cast<LONG>(fields.u32());
  const std::vector<uint8_t> out = fields.blob();
  if (!fields.complete()) return kFail;
  // The caller frees the reply with LocalFree, as with the real library.
  if (output != nullptr && !out.empty()) {
    *output = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, out.size()));
    if (*output == nullptr) return kFail;
    std::memcpy(*output, out.data(), out.size());
    if (outputBytes != nullptr) *outputBytes = static_cast<DWORD>(out.size());
  }
  return result;
}

__declspec(dllexport) HANDLE WINAPI
    CeCreateFile(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* /*security*/,
                 DWORD disposition, DWORD attributes, HANDLE /*templateFile*/) {
  const std::optional<std::u16string> pathText = textOf(path);
  if (!pathText) return INVALID_HANDLE_VALUE;
  std::lock_guard<std::mutex> lock(link().mutex());
  vk::wire::Writer request(vk::wire::kCreateFile);
  request.text(*pathText).u32(access).u32(share).u32(disposition).u32(attributes);
  const std::optional<Reply> reply = link().call(request, vk::wire::kCreateFile);
  if (!reply) return INVALID_HANDLE_VALUE;
  vk::wire::Reader fields = reply->fields();
  const uint32_t handle = fields.u32();
  if (!fields.complete()) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle));
}

__declspec(dllexport) BOOL WINAPI CeWriteFile(HANDLE file, const void* data, DWORD count,
                                              DWORD* written, OVERLAPPED* /*overlapped*/) {
  if (written != nullptr) *written = 0;
  if (count > 0 && data == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(link().mutex());
  const auto* bytes = static_cast<const uint8_t*>(data);
  DWORD done = 0;
  // Large writes go in pieces that fit one frame; a zero-length write is
  // still one request.
  do {
    const DWORD piece = std::min<DWORD>(count - done, vk::wire::kMaxBlobBytes);
    vk::wire::Writer request(vk::wire::kWriteFile);
    request.u32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(file))).blob(bytes + done, piece);
    const std::optional<Reply> reply = link().call(request, vk::wire::kWriteFile);
    if (!reply) return FALSE;
    vk::wire::Reader fields = reply->fields();
    const bool ok = fields.u8() != 0;
    const uint32_t pieceWritten = fields.u32();
    if (!fields.complete() || !ok) return FALSE;
    done += std::min<DWORD>(pieceWritten, piece);
    if (written != nullptr) *written = done;
    if (pieceWritten < piece) break;
  } while (done < count);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI CeCloseHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(link().mutex());
  vk::wire::Writer request(vk::wire::kCloseHandle);
  request.u32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
  const std::optional<Reply> reply = link().call(request, vk::wire::kCloseHandle);
  if (!reply) return FALSE;
  vk::wire::Reader fields = reply->fields();
  const bool ok = fields.u8() != 0;
  return fields.complete() && ok ? TRUE : FALSE;
}

__declspec(dllexport) LONG WINAPI CeRapiGetError() {
  std::lock_guard<std::mutex> lock(link().mutex());
  return static_cast<LONG>(link().rapiError());
}

__declspec(dllexport) DWORD WINAPI CeGetLastError() {
  std::lock_guard<std::mutex> lock(link().mutex());
  return link().lastError();
}

#ifndef VK_FORWARDER_WITHOUT_POWER_STATUS
__declspec(dllexport) BOOL WINAPI CeGetSystemPowerStatusEx(BYTE* status, BOOL refresh) {
  if (status == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(link().mutex());
  vk::wire::Writer request(vk::wire::kPowerStatus);
  request.u8(refresh ? 1 : 0);
  const std::optional<Reply> reply = link().call(request, vk::wire::kPowerStatus);
  if (!reply) return FALSE;
  vk::wire::Reader fields = reply->fields();
  const bool ok = fields.u8() != 0;
  const std::vector<uint8_t> bytes = fields.blob();
  if (!fields.complete() || !ok || bytes.size() != kPowerStatusBytes) return FALSE;
  std::memcpy(status, bytes.data(), kPowerStatusBytes);
  return TRUE;
}
#endif

}  // extern "C"
