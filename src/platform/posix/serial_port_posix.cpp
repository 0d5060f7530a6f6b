// POSIX serial port: termios raw 115200 8N1, non-blocking descriptor, poll()
// with a wake-up pipe so that close() from any thread ends pending waits and
// writes. The descriptor is closed once, after the last operation using it
// has left.
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/posix/serial_read_result.h"
#include "platform/serial_port.h"

namespace vk {
namespace {

constexpr int kNoFd = -1;
constexpr int kWriteStepMs = 1000;        // wall-clock poll step while a write waits
constexpr size_t kMaxBulkRead = 1 << 20;  // one readBytes() call reads at most this

class PosixSerialPort : public SerialPort {
 public:
  ~PosixSerialPort() override { close(); }

  PortStatus open(const std::string& name) override {
    close();
    int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return statusOf(errno);
    // Not shared: a second opener is refused as if access were denied.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return PortStatus::accessDenied;
    }
    if (!configure(fd) || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      ::close(fd);
      return PortStatus::failed;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    closing_ = false;
    return PortStatus::ok;
  }

  bool write(const uint8_t* data, size_t count) override {
    Use use(*this);
    if (!use) return false;
    size_t done = 0;
    while (done < count) {
      ssize_t n = ::write(fd_, data + done, count - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (waitFor(POLLOUT, kWriteStepMs) == InputState::closed) return false;
    }
    return true;
  }

  InputState waitForInput(uint32_t timeoutMs) override {
    Use use(*this);
    if (!use) return InputState::closed;
    int wallMs = -1;
    if (timeoutMs != kWaitForever) {
      // Rounded up: a short scaled wait must still wait, never spin.
      auto limit = std::chrono::ceil<std::chrono::milliseconds>(scaled(timeoutMs));
      wallMs = static_cast<int>(std::min<int64_t>(limit.count(), INT32_MAX));
    }
    return waitFor(POLLIN, wallMs);
  }

  int readByte() override {
    Use use(*this);
    if (!use) return kPortClosed;
    uint8_t byte = 0;
    // A raw tty with no minimum count reads 0 bytes when nothing has arrived;
    // a hang-up shows as an error (EIO), or as POLLHUP in waitForInput.
    ssize_t n = ::read(fd_, &byte, 1);
    return serialReadResult(n, n < 0 ? errno : 0, byte);
  }

  int readBytes(uint8_t* out, size_t max) override {
    Use use(*this);
    if (!use) return kPortClosed;
    ssize_t n = ::read(fd_, out, std::min<size_t>(max, kMaxBulkRead));
    if (n > 0) return static_cast<int>(n);
    bool gone = serialReadResult(n, n < 0 ? errno : 0, 0) == kPortClosed;
    return gone ? kPortClosed : 0;
  }

  void purgeInput() override {
    Use use(*this);
    if (use) tcflush(fd_, TCIFLUSH);
  }

  void close() override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (fd_ == kNoFd) return;
    if (closing_) {
      // Another thread closes it: it closes the descriptors, once.
      idle_.wait(lock, [this] { return fd_ == kNoFd; });
      return;
    }
    closing_ = true;
    char wake = 1;
    (void)!::write(wake_[1], &wake, 1);
    idle_.wait(lock, [this] { return users_ == 0; });
    ::close(fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    fd_ = kNoFd;
    idle_.notify_all();
  }

  bool isOpen() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_ != kNoFd && !closing_;
  }

 private:
  // Holds the descriptor open for the duration of one operation.
  class Use {
   public:
    explicit Use(PosixSerialPort& port) : port_(port) {
      std::lock_guard<std::mutex> lock(port_.mutex_);
      ok_ = port_.fd_ != kNoFd && !port_.closing_;
      if (ok_) ++port_.users_;
    }
    ~Use() {
      if (!ok_) return;
      std::lock_guard<std::mutex> lock(port_.mutex_);
      if (--port_.users_ == 0) port_.idle_.notify_all();
    }
    explicit operator bool() const { return ok_; }

   private:
    PosixSerialPort& port_;
    bool ok_ = false;
  };

  static PortStatus statusOf(int error) {
    switch (error) {
      case ENOENT:
      case ENODEV:
      case ENXIO:
        return PortStatus::notFound;
      case EACCES:
      case EBUSY:
      case EPERM:
        return PortStatus::accessDenied;
      default:
        return PortStatus::failed;
    }
  }

  static bool transientError(int error) {
    return error == EINTR || error == EAGAIN || error == ENOMEM;
  }

  static bool configure(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
    // Raise DTR and RTS where the driver has modem lines (a pty has none).
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIS, &lines);
    return true;
  }

  InputState waitFor(short events, int wallMs) {
    pollfd fds[2] = {{fd_, events, 0}, {wake_[0], POLLIN, 0}};
    int n = ::poll(fds, 2, wallMs);
    // A wait cut short by a signal or a passing lack of memory tells nothing
    // about the port: the caller waits again.
    if (n < 0) return transientError(errno) ? InputState::timeout : InputState::closed;
    if (n == 0) return InputState::timeout;
    if (fds[1].revents != 0 || closing_) return InputState::closed;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return InputState::closed;
    // POLLHUP with no data: the other end is gone.
    if ((fds[0].revents & POLLHUP) && !(fds[0].revents & events)) return InputState::closed;
    return InputState::ready;
  }

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int fd_ = kNoFd;
  int wake_[2] = {kNoFd, kNoFd};
  std::atomic<bool> closing_{false};
  int users_ = 0;
};

}  // namespace

std::unique_ptr<SerialPort> makeSerialPort() {
  return std::make_unique<PosixSerialPort>();
}

std::vector<std::string> defaultPortNames() {
  std::vector<std::string> names;
  for (const char* pattern : {"/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS[0-9]"}) {
    glob_t found{};
    if (glob(pattern, 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i) names.emplace_back(found.gl_pathv[i]);
    }
    globfree(&found);
  }
  return names;
}

}  // namespace vk
