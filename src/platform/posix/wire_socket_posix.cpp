#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/posix/wire_socket.h"
#include "platform/rapi_wire.h"

namespace vk::wire {
namespace {

// Waits until `fd` is readable; false on time-out, wake-up or error.
bool waitReadable(int fd, int wakeFd, uint64_t deadline, bool limited) {
  for (;;) {
    int remaining = -1;
    if (limited) {
      uint64_t now = monotonicMs();
      if (now >= deadline) return false;
      remaining = static_cast<int>(deadline - now);
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready = poll(fds, wakeFd >= 0 ? 2 : 1, remaining);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (wakeFd >= 0 && fds[1].revents != 0) return false;
    return true;
  }
}

bool receiveAll(int fd, uint8_t* into, size_t count, int wakeFd, uint64_t deadline, bool limited) {
  size_t done = 0;
  while (done < count) {
    if (!waitReadable(fd, wakeFd, deadline, limited)) return false;
    ssize_t got = recv(fd, into + done, count - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

bool sendFrame(int fd, const std::vector<uint8_t>& frame) {
  size_t done = 0;
  while (done < frame.size()) {
    ssize_t put = send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

std::optional<std::vector<uint8_t>> receiveFrame(int fd, int timeoutMs, int wakeFd) {
  bool limited = timeoutMs >= 0;
  uint64_t deadline = monotonicMs() + static_cast<uint64_t>(limited ? timeoutMs : 0);
  uint8_t prefix[kLengthBytes];
  if (!receiveAll(fd, prefix, sizeof prefix, wakeFd, deadline, limited)) return std::nullopt;
  std::optional<uint32_t> length = bodyLength(prefix);
  if (!length) return std::nullopt;
  std::vector<uint8_t> body(*length);
  if (!receiveAll(fd, body.data(), body.size(), wakeFd, deadline, limited)) return std::nullopt;
  return body;
}

int connectTo(const std::string& endpoint) {
  size_t colon = endpoint.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == endpoint.size()) return -1;
  std::string host = endpoint.substr(0, colon);
  std::string port = endpoint.substr(colon + 1);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return -1;
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd >= 0) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return fd;
}

}  // namespace vk::wire
