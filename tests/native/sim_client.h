// A tiny raw serial client for driving the virtual handheld in tests: opens
// the pty slave, writes bytes, reads with a wall-clock time limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vk::sim::testing {

class SimClient {
 public:
  explicit SimClient(const std::string& path) { open(path); }
  ~SimClient() { close(); }
  SimClient(const SimClient&) = delete;
  SimClient& operator=(const SimClient&) = delete;

  bool open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
    return true;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool isOpen() const { return fd_ >= 0; }

  bool send(std::string_view bytes) {
    size_t done = 0;
    auto end = Clock::now() + kWriteLimit;
    while (done < bytes.size() && Clock::now() < end) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN) {
        return false;
      } else {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, kPollSliceMs);
      }
    }
    return done == bytes.size();
  }

  // Reads until `text` has been received (everything read is kept) or the
  // time limit ends; true when found.
  bool readUntil(std::string_view text, int timeoutMs) {
    return readWhile([&] { return received_.find(text) == std::string::npos; }, timeoutMs);
  }
  // Reads until at least `count` bytes are held.
  bool readAtLeast(size_t count, int timeoutMs) {
    return readWhile([&] { return received_.size() < count; }, timeoutMs);
  }
  // Reads whatever arrives within `ms`.
  void drain(int ms) {
    readWhile([] { return true; }, ms);
  }

  const std::string& received() const { return received_; }
  void clear() { received_.clear(); }
  // The link was hung up: a read reports end of file or an error.
  bool hungUp() const { return hungUp_; }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int kPollSliceMs = 20;
  static constexpr std::chrono::seconds kWriteLimit{10};

  template <typename Pred>
  bool readWhile(Pred more, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (more()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0 || fd_ < 0) return false;
      pollfd p{fd_, POLLIN, 0};
      int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        received_.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EAGAIN) {
        hungUp_ = true;
        return !more();
      }
    }
    return true;
  }

  int fd_ = -1;
  std::string received_;
  bool hungUp_ = false;
};

}  // namespace vk::sim::testing
