// The remote API on POSIX: the virtual handheld's operating-system side over
// loopback TCP (platform/rapi_wire.h). One connection per initEx; every call
// is one request and its reply, serialised by a mutex.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/debug_out.h"
#include "platform/event.h"
#include "platform/posix/wire_socket.h"
#include "platform/rapi_wire.h"
#include "platform/remote_api.h"

namespace vk {
namespace {

constexpr const char* kEndpointVariable = "VK_RAPI";
// Wall-clock limit for one reply; the handheld answers at once or not at all.
constexpr int kReplyTimeoutMs = 10000;
constexpr uint32_t kNoConnectionError = 0x80004005u;

struct Reply {
  uint32_t rapiError = 0;
  uint32_t lastError = 0;
  std::vector<uint8_t> body;
};

class SocketRemoteApi : public RemoteApi {
 public:
  explicit SocketRemoteApi(std::string endpoint) : endpoint_(std::move(endpoint)) {}
  ~SocketRemoteApi() override { disconnect(); }

  // Initialisations are counted as the platform counts them: each uninit
  // undoes one, and the last one closes the connection.
  RapiResult initEx(RapiInitRecord& record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (record.size != kRapiInitRecordSize) return kRapiFail;
    if (fd_ >= 0) {
      ++users_;
      return kRapiOk;
    }
    connection_.reset();
    armed_ = false;
    if (endpoint_.empty()) {
      debugOut(
          "no remote API named (--rapi HOST:PORT or VK_RAPI): the handheld never connects\r\n");
      return kRapiFail;
    }
    fd_ = wire::connectTo(endpoint_);
    if (fd_ < 0) {
      debugOut("the remote API at " + endpoint_ + " does not answer\r\n");
      return kRapiFail;
    }
    std::optional<wire::Reader> reply = callLocked(wire::Writer(wire::kInit));
    if (!reply) return kRapiFail;
    RapiResult result = static_cast<RapiResult>(reply->u32());
    bool connected = reply->u8() != 0;
    if (!reply->complete()) return failLocked();
    connectionResult_ = result;
    armed_ = true;
    users_ = 1;
    if (connected) connection_.set();
    return kRapiOk;
  }

  ConnectionWait waitForConnection(RapiInitRecord& record, uint32_t ms) override {
    if (!armed_) return ConnectionWait::failed;
    if (!connection_.wait(ms)) return ConnectionWait::timedOut;
    record.result = connectionResult_;
    return ConnectionWait::signalled;
  }

  RapiResult uninit() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_ > 0 && --users_ > 0) return kRapiOk;
    if (fd_ >= 0) callLocked(wire::Writer(wire::kUninit));
    disconnectLocked();
    return kRapiOk;
  }

  RapiResult invoke(const std::u16string& library, const std::u16string& function,
                    const std::vector<uint8_t>& input, std::vector<uint8_t>* output) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<wire::Reader> reply =
        callLocked(wire::Writer(wire::kInvoke).text(library).text(function).blob(input));
    if (!reply) return kRapiFail;
    RapiResult result = static_cast<RapiResult>(reply->u32());
    std::vector<uint8_t> bytes = reply->blob();
    if (!reply->complete()) return failLocked();
    if (output) *output = std::move(bytes);
    return result;
  }

  RemoteHandle createFile(const std::u16string& path, uint32_t access, uint32_t share,
                          uint32_t disposition, uint32_t attributes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<wire::Reader> reply = callLocked(wire::Writer(wire::kCreateFile)
                                                       .text(path)
                                                       .u32(access)
                                                       .u32(share)
                                                       .u32(disposition)
                                                       .u32(attributes));
    if (!reply) return kInvalidRemoteHandle;
    RemoteHandle handle = reply->u32();
    if (!reply->complete()) {
      failLocked();
      return kInvalidRemoteHandle;
    }
    return handle;
  }

  bool writeFile(RemoteHandle file, const uint8_t* data, uint32_t count,
                 uint32_t* written) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (written) *written = 0;
    std::optional<wire::Reader> reply =
        callLocked(wire::Writer(wire::kWriteFile).u32(file).blob(data, count));
    if (!reply) return false;
    bool ok = reply->u8() != 0;
    uint32_t countWritten = reply->u32();
    if (!reply->complete()) {
      failLocked();
      return false;
    }
    if (written) *written = countWritten;
    return ok;
  }

  bool closeHandle(RemoteHandle file) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<wire::Reader> reply = callLocked(wire::Writer(wire::kCloseHandle).u32(file));
    if (!reply) return false;
    bool ok = reply->u8() != 0;
    return reply->complete() && ok;
  }

  uint32_t rapiGetError() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return rapiError_;
  }

  uint32_t getLastError() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
  }

  bool getSystemPowerStatusEx(PowerStatus* status, bool refresh) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<wire::Reader> reply =
        callLocked(wire::Writer(wire::kPowerStatus).u8(refresh ? 1 : 0));
    if (!reply) return false;
    bool ok = reply->u8() != 0;
    std::vector<uint8_t> bytes = reply->blob();
    if (!reply->complete() || !ok || bytes.size() != kPowerStatusBytes) return false;
    std::copy(bytes.begin(), bytes.end(), status->bytes.begin());
    return true;
  }

 private:
  // Sends the request and returns a reader positioned after the reply's
  // error words; nothing when there is no connection or the reply is wrong
  // (the connection is then dropped).
  std::optional<wire::Reader> callLocked(const wire::Writer& request) {
    if (fd_ < 0) {
      rapiError_ = kNoConnectionError;
      return std::nullopt;
    }
    std::vector<uint8_t> frame = request.finish();
    uint8_t code = frame[wire::kLengthBytes];
    std::optional<std::vector<uint8_t>> body;
    if (wire::sendFrame(fd_, frame)) body = wire::receiveFrame(fd_, kReplyTimeoutMs);
    if (!body) {
      failLocked();
      return std::nullopt;
    }
    lastBody_ = std::move(*body);
    wire::Reader reader(lastBody_.data(), lastBody_.size());
    uint32_t rapiError = reader.u32();
    uint32_t lastError = reader.u32();
    if (!reader.ok() || reader.code() != (code | wire::kReplyFlag)) {
      failLocked();
      return std::nullopt;
    }
    rapiError_ = rapiError;
    lastError_ = lastError;
    return reader;
  }

  RapiResult failLocked() {
    debugOut("the remote API connection was lost\r\n");
    rapiError_ = kNoConnectionError;
    disconnectLocked();
    return kRapiFail;
  }

  void disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    disconnectLocked();
  }

  void disconnectLocked() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    users_ = 0;
  }

  std::string endpoint_;
  std::mutex mutex_;
  int fd_ = -1;
  int users_ = 0;  // initialisations not yet undone
  uint32_t rapiError_ = 0;
  uint32_t lastError_ = 0;
  std::vector<uint8_t> lastBody_;
  // The connection event of the last initEx; the wait does not hold the mutex.
  Event connection_{Event::Reset::manual};
  std::atomic<bool> armed_{false};
  std::atomic<RapiResult> connectionResult_{kRapiOk};
};

}  // namespace

std::unique_ptr<RemoteApi> makePlatformRemoteApi(const std::string& endpoint) {
  std::string named = endpoint;
  if (named.empty()) {
    const char* variable = std::getenv(kEndpointVariable);
    if (variable) named = variable;
  }
  return std::make_unique<SocketRemoteApi>(named);
}

}  // namespace vk
