#include "sim/os_side.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/wire_socket.h"
#include "platform/rapi_wire.h"
#include "platform/remote_api.h"
#include "session/ascii_text.h"
#include "session/device_data_reply.h"
#include "session/session_constants.h"

namespace vk::sim {
namespace {

// Win32 error codes the handheld reports.
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorModNotFound = 126;
constexpr uint32_t kErrorProcNotFound = 127;
constexpr RapiResult kInvalidArgument = static_cast<RapiResult>(0x80070057u);

constexpr RemoteHandle kFirstHandle = 0x100;
constexpr size_t kMaxFileBytes = 16u << 20;
constexpr int kBacklog = 4;
constexpr uint8_t kBatteryHigh = 1;
constexpr uint8_t kBatteryFull = 100;
constexpr size_t kBatteryFlagByte = 1;
constexpr size_t kBatteryPercentByte = 2;
// Reply body offsets of the two error words (after the code).
constexpr size_t kRapiErrorOffset = 1;
constexpr size_t kLastErrorOffset = 5;

std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) out += unit < 0x80 ? static_cast<char>(unit) : '?';
  return out;
}

std::string keyOf(const std::string& path) {
  return session::lowerAscii(path);
}

bool inWindows(const std::string& key) {
  const std::string directory = keyOf(session::kHandheldDirectory);
  return key.size() > directory.size() && key.compare(0, directory.size(), directory) == 0 &&
         key.find('\\', directory.size()) == std::string::npos;
}

}  // namespace

// One desktop connection: its open files and the reply under construction.
struct OsSide::Connection {
  OsSide& os;
  std::map<RemoteHandle, std::string> handles;
  RemoteHandle nextHandle = kFirstHandle;
  uint32_t rapiError = 0;
  uint32_t lastError = 0;
  bool drop = false;  // end the connection without a reply

  using Handler = void (Connection::*)(wire::Reader&, wire::Writer&);
  struct Route {
    uint8_t code;
    Handler handler;
  };
  static const Route kRoutes[];

  static Handler handlerFor(uint8_t code);

  void fail(uint32_t error) {
    rapiError = error;
    lastError = error;
  }

  void init(wire::Reader&, wire::Writer& out) {
    bool up = !os.config_.neverSignal && !os.rebooted_;
    out.u32(static_cast<uint32_t>(kRapiOk)).u8(up ? 1 : 0);
  }

  void uninit(wire::Reader&, wire::Writer&) { handles.clear(); }

  void createFile(wire::Reader& in, wire::Writer& out) {
    std::string key = keyOf(narrow(in.text()));
    uint32_t access = in.u32();
    in.u32();  // share
    uint32_t disposition = in.u32();
    in.u32();  // attributes
    if (!in.complete()) return;
    RemoteHandle handle = kInvalidRemoteHandle;
    CreateRefusal refusal = os.config_.createRefusal;
    if (os.rebooted_ || refusal == CreateRefusal::denied) {
      fail(kErrorAccessDenied);
    } else if (refusal == CreateRefusal::alreadyExists) {
      fail(kErrorAlreadyExists);
    } else if (!inWindows(key) || access != kGenericWrite || disposition != kCreateAlways) {
      fail(kErrorPathNotFound);
    } else {
      std::lock_guard<std::mutex> lock(os.mutex_);
      os.files_[key].clear();
      handle = nextHandle++;
      handles[handle] = key;
    }
    out.u32(handle);
  }

  void writeFile(wire::Reader& in, wire::Writer& out) {
    RemoteHandle handle = in.u32();
    std::vector<uint8_t> data = in.blob();
    if (!in.complete()) return;
    auto open = handles.find(handle);
    bool ok = false;
    if (open == handles.end()) {
      fail(kErrorInvalidHandle);
    } else {
      std::lock_guard<std::mutex> lock(os.mutex_);
      std::vector<uint8_t>& file = os.files_[open->second];
      if (file.size() + data.size() > kMaxFileBytes) {
        fail(kErrorDiskFull);
      } else {
        file.insert(file.end(), data.begin(), data.end());
        ok = true;
      }
    }
    out.u8(ok ? 1 : 0).u32(ok ? static_cast<uint32_t>(data.size()) : 0);
  }

  void closeHandle(wire::Reader& in, wire::Writer& out) {
    RemoteHandle handle = in.u32();
    if (!in.complete()) return;
    bool ok = handles.erase(handle) == 1;
    if (!ok) fail(kErrorInvalidHandle);
    out.u8(ok ? 1 : 0);
  }

  void invoke(wire::Reader& in, wire::Writer& out) {
    std::string library = narrow(in.text());
    std::string function = narrow(in.text());
    std::vector<uint8_t> input = in.blob();
    if (!in.complete()) return;
    std::vector<uint8_t> reply;
    RapiResult result = run(library, function, input, &reply);
    if (drop) return;
    out.u32(static_cast<uint32_t>(result)).blob(reply);
  }

  RapiResult run(const std::string& library, const std::string& function,
                 const std::vector<uint8_t>& input, std::vector<uint8_t>* reply) {
    if (os.rebooted_ || os.config_.failInvoke) {
      fail(kErrorAccessDenied);
      return kRapiFail;
    }
    if (!os.file(session::kHandheldDirectory + library)) {
      fail(kErrorModNotFound);
      return kRapiFail;
    }
    if (function == session::kDeviceDataFunction) {
      const auto& slots = os.config_.deviceData;
      *reply = session::makeDeviceDataReply(slots[0], slots[1], slots[2]);
      return kRapiOk;
    }
    if (function == session::kClockFunction) {
      if (input.size() != session::kSetSysTimeInputBytes) return kInvalidArgument;
      std::lock_guard<std::mutex> lock(os.mutex_);
      os.clockInputs_.push_back(input);
      return kRapiOk;
    }
    if (function == session::kJumpCodeFunction) {
      // The handheld reboots under the call: no reply, the connection drops.
      ++os.writeAreaCalls_;
      os.rebooted_ = true;
      drop = true;
      return kRapiOk;
    }
    fail(kErrorProcNotFound);
    return kRapiFail;
  }

  void powerStatus(wire::Reader& in, wire::Writer& out) {
    in.u8();  // refresh
    if (!in.complete()) return;
    int ac = os.acLineStatus_;
    std::vector<uint8_t> record(kPowerStatusBytes, 0);
    bool ok = ac >= 0 && !os.rebooted_;
    if (ok) {
      record[0] = static_cast<uint8_t>(ac);
      record[kBatteryFlagByte] = kBatteryHigh;
      record[kBatteryPercentByte] = kBatteryFull;
    }
    out.u8(ok ? 1 : 0).blob(ok ? record : std::vector<uint8_t>());
  }
};

const OsSide::Connection::Route OsSide::Connection::kRoutes[] = {
    {wire::kInit, &Connection::init},
    {wire::kUninit, &Connection::uninit},
    {wire::kCreateFile, &Connection::createFile},
    {wire::kWriteFile, &Connection::writeFile},
    {wire::kCloseHandle, &Connection::closeHandle},
    {wire::kInvoke, &Connection::invoke},
    {wire::kPowerStatus, &Connection::powerStatus},
};

OsSide::Connection::Handler OsSide::Connection::handlerFor(uint8_t code) {
  for (const Route& route : kRoutes) {
    if (route.code == code) return route.handler;
  }
  return nullptr;
}

OsSide::OsSide(OsConfig config, std::function<void()> reboot)
    : config_(std::move(config)), reboot_(std::move(reboot)), acLineStatus_(config_.acLineStatus) {}

OsSide::~OsSide() {
  stop();
}

bool OsSide::start() {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) return false;
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(config_.port);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, kBacklog) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
  return true;
}

void OsSide::stop() {
  if (wakeWrite_ >= 0) {
    char byte = 1;
    (void)!write(wakeWrite_, &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int* fd : {&listener_, &wakeRead_, &wakeWrite_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void OsSide::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0) break;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    connections_.emplace_back([this, fd] {
      serveConnection(fd);
      close(fd);
    });
  }
  endConnections();
}

// The wake pipe stays readable once written, so every connection's wait ends.
void OsSide::endConnections() {
  for (std::thread& connection : connections_) connection.join();
  connections_.clear();
}

void OsSide::serveConnection(int fd) {
  Connection connection{*this, {}, kFirstHandle, 0, 0, false};
  for (;;) {
    std::optional<std::vector<uint8_t>> body = wire::receiveFrame(fd, -1, wakeRead_);
    if (!body) return;
    wire::Reader in(body->data(), body->size());
    Connection::Handler handler = Connection::handlerFor(in.code());
    if (!handler) return;  // not a request of ours: drop the peer
    connection.rapiError = 0;
    connection.lastError = 0;
    wire::Writer reply(static_cast<uint8_t>(in.code() | wire::kReplyFlag));
    reply.u32(0).u32(0);  // the error words, known after the handler
    (connection.*handler)(in, reply);
    if (connection.drop) {
      shutdown(fd, SHUT_RDWR);
      if (reboot_) reboot_();
      return;
    }
    if (!in.complete()) return;  // a malformed request ends the connection
    reply.setU32At(kRapiErrorOffset, connection.rapiError);
    reply.setU32At(kLastErrorOffset, connection.lastError);
    if (!wire::sendFrame(fd, reply.finish())) return;
  }
}

std::optional<std::vector<uint8_t>> OsSide::file(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = files_.find(keyOf(path));
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::vector<uint8_t>> OsSide::clockInputs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clockInputs_;
}

}  // namespace vk::sim
