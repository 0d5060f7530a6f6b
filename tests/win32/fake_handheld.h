// A handheld on loopback TCP that speaks the remote-API wire protocol, for
// checking the test rapi.dll and the Windows remote API end to end without
// the virtual handheld: it records each request and answers as told.
#pragma once

#include "rapi_forwarder/winsock_frames.h"
// After winsock2.h.
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rapi_wire.h"

namespace vk::test {

// The test remote-API libraries, built in a folder of their own beside the
// test program: "rapi.dll" and "rapi_without_power.dll".
inline std::string testRapiLibraryPath(const std::string& name) {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string self(path, length);
  return self.substr(0, self.find_last_of('\\') + 1) + "rapi-test\\" + name;
}

struct WireRequest {
  uint8_t code = 0;
  std::vector<uint8_t> body;  // the whole frame body, code first
};

// Writes a reply's fields after its two error words.
using ReplyFields = std::function<void(wire::Reader& request, wire::Writer& reply)>;

struct Answer {
  uint32_t rapiError = 0;
  uint32_t lastError = 0;
  ReplyFields fields;
};

class FakeHandheld {
 public:
  static constexpr DWORD kPollMs = 50;
  static constexpr DWORD kFrameMs = 5000;

  FakeHandheld() {
    wire::startWinsock();
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    endpoint_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    answerDefaults();
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeHandheld() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    closesocket(listener_);
  }
  FakeHandheld(const FakeHandheld&) = delete;
  FakeHandheld& operator=(const FakeHandheld&) = delete;

  // Empty when the listener could not be set up.
  const std::string& endpoint() const { return endpoint_; }

  void answer(uint8_t code, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[code] = std::move(answer);
  }

  std::vector<WireRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // The requests of one kind, each read from after its code.
  std::vector<WireRequest> requestsOf(uint8_t code) const {
    std::vector<WireRequest> found;
    for (const WireRequest& request : requests()) {
      if (request.code == code) found.push_back(request);
    }
    return found;
  }

 private:
  void answerDefaults() {
    answers_[wire::kInit] = {0, 0, [](wire::Reader&, wire::Writer& w) { w.u32(0).u8(1); }};
    answers_[wire::kUninit] = {0, 0, [](wire::Reader&, wire::Writer&) {}};
    answers_[wire::kCreateFile] = {0, 0, [](wire::Reader&, wire::Writer& w) { w.u32(7); }};
    answers_[wire::kWriteFile] = {0, 0, [](wire::Reader& r, wire::Writer& w) {
                                    r.u32();
                                    w.u8(1).u32(static_cast<uint32_t>(r.blob().size()));
                                  }};
    answers_[wire::kCloseHandle] = {0, 0, [](wire::Reader&, wire::Writer& w) { w.u8(1); }};
    answers_[wire::kInvoke] = {
        0, 0, [](wire::Reader&, wire::Writer& w) { w.u32(0).blob(std::vector<uint8_t>{}); }};
    answers_[wire::kPowerStatus] = {0, 0, [](wire::Reader&, wire::Writer& w) {
                                      w.u8(1).blob(std::vector<uint8_t>(kPowerStatusBytes, 1));
                                    }};
  }

  static constexpr size_t kPowerStatusBytes = 24;

  // Polls for connections and requests so that it can stop between them.
  void serve() {
    while (!stop_) {
      if (!readable(listener_, kPollMs)) continue;
      const SOCKET connection = accept(listener_, nullptr, nullptr);
      if (connection == INVALID_SOCKET) continue;
      while (!stop_) {
        if (!readable(connection, kPollMs)) continue;
        if (peerClosed(connection)) break;
        std::optional<std::vector<uint8_t>> body = wire::receiveFrameOn(connection, kFrameMs);
        if (!body || !reply(connection, *body)) break;
      }
      closesocket(connection);
    }
  }

  static bool readable(SOCKET connection, DWORD ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(connection, &set);
    timeval limit{0, static_cast<long>(ms * 1000)};
    return select(0, &set, nullptr, nullptr, &limit) == 1;
  }

  // Called when readable: nothing to read means the peer has gone.
  static bool peerClosed(SOCKET connection) {
    char byte;
    return recv(connection, &byte, 1, MSG_PEEK) <= 0;
  }

  bool reply(SOCKET connection, const std::vector<uint8_t>& body) {
    wire::Reader request(body.data(), body.size());
    Answer answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(WireRequest{request.code(), body});
      const auto found = answers_.find(request.code());
      if (found == answers_.end()) return false;
      answer = found->second;
    }
    wire::Writer reply(static_cast<uint8_t>(request.code() | wire::kReplyFlag));
    reply.u32(answer.rapiError).u32(answer.lastError);
    answer.fields(request, reply);
    return wire::sendFrameOn(connection, reply.finish());
  }

  SOCKET listener_ = INVALID_SOCKET;
  std::string endpoint_;
  mutable std::mutex mutex_;
  std::map<uint8_t, Answer> answers_;
  std::vector<WireRequest> requests_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vk::test
