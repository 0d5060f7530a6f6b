/*
 * Carries length-prefixed frames over a Winsock TCP connection. connectToEndpoint splits
 * "HOST:PORT" at its last colon, resolves it to IPv4, connects, and turns off Nagle's delay.
 * sendFrameOn loops over send until the whole frame is out. receiveFrameOn reads the length
 * prefix, turns it into a body length with bodyLength (which may refuse it), then reads exactly
 * that many body bytes. Both reads of one frame share a single deadline, so the timeout bounds the
 * whole frame rather than each recv. connectToEndpoint starts Winsock itself before making any
 * socket.
 */
#include "winsock_frames.h"

#include <ws2tcpip.h>

#include "platform/rapi_wire.h"

namespace vk::wire {
namespace {

constexpr WORD kWinsockVersion = MAKEWORD(2, 2);

// Waits until `socket` is readable before `deadline` (GetTickCount64 time).
bool waitReadable(SOCKET socket, ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  if (now >= deadline) return false;
  const ULONGLONG left = deadline - now;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  // Splits the remaining milliseconds into seconds and microseconds, e.g. 2500 ms left gives {2,
  // 500000}.
  timeval limit{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
  // Winsock ignores select's first argument; 1 means this one socket is readable, while 0
  // (timeout) and SOCKET_ERROR both give false.
  return select(0, &readable, nullptr, nullptr, &limit) == 1;
}

// Fills exactly `count` bytes, waiting before each recv so a silent peer cannot hold it past
// `deadline`; with count 0 it returns true without touching the socket.
bool receiveAll(SOCKET socket, uint8_t* into, size_t count, ULONGLONG deadline) {
  size_t done = 0;
  while (done < count) {
    if (!waitReadable(socket, deadline)) return false;
    const int got =
        recv(socket, reinterpret_cast<char*>(into + done), static_cast<int>(count - done), 0);
    // recv returns 0 when the peer closed and a negative value on error, and both end the read;
    // bytes already taken are then dropped.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

bool startWinsock() {
  // The lambda runs only on the first call, under C++ static initialisation, so a failed start is
  // remembered and never retried.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(kWinsockVersion, &data) == 0;
  }();
  return started;
}

SOCKET connectToEndpoint(const std::string& endpoint) {
  const size_t colon = endpoint.rfind(':');
  if (!startWinsock() || colon == std::string::npos || colon == 0 || colon + 1 == endpoint.size()) {
    return INVALID_SOCKET;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(endpoint.substr(0, colon).c_str(), endpoint.substr(colon + 1).c_str(), &hints,
                  &found) != 0 ||
      found == nullptr) {
    return INVALID_SOCKET;
  }
  // Only the first address that getaddrinfo returned is tried.
  SOCKET connection = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
  if (connection != INVALID_SOCKET &&
      connect(connection, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
    closesocket(connection);
    connection = INVALID_SOCKET;
  }
  freeaddrinfo(found);
  if (connection != INVALID_SOCKET) {
    const BOOL on = TRUE;
    // TCP_NODELAY sends small request frames at once instead of holding them to be coalesced.
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  }
  return connection;
}

bool sendFrameOn(SOCKET socket, const std::vector<uint8_t>& frame) {
  size_t done = 0;
  while (done < frame.size()) {
    const int put = send(socket, reinterpret_cast<const char*>(frame.data() + done),
                         static_cast<int>(frame.size() - done), 0);
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

std::optional<std::vector<uint8_t>> receiveFrameOn(SOCKET socket, DWORD timeoutMs) {
  // One deadline for prefix and body together, taken before the first byte is awaited.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  uint8_t prefix[kLengthBytes];
  if (!receiveAll(socket, prefix, sizeof prefix, deadline)) return std::nullopt;
  const std::optional<uint32_t> length = bodyLength(prefix);
  if (!length) return std::nullopt;
  // A length of 0 gives an empty body, and the following receiveAll returns true at once.
  std::vector<uint8_t> body(*length);
  if (!receiveAll(socket, body.data(), body.size(), deadline)) return std::nullopt;
  return body;
}

}  // namespace vk::wire
