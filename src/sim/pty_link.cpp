#include "sim/pty_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vk::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Pause before looking at a master that reports a hang-up again.
constexpr std::chrono::milliseconds kHangupRetry{50};
constexpr size_t kPathBytes = 128;

timespec toTimespec(std::chrono::nanoseconds d) {
  if (d.count() < 0) d = std::chrono::nanoseconds::zero();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(d.count() / 1000000000);
  ts.tv_nsec = static_cast<long>(d.count() % 1000000000);
  return ts;
}

bool makeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  tio.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

void closeFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// Replaces `path` with a symlink to `target` unless something other than a
// symlink is in the way.
bool placeSymlink(const std::string& path, const std::string& target) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) return false;
    ::unlink(path.c_str());
  }
  return ::symlink(target.c_str(), path.c_str()) == 0;
}

}  // namespace

PtyLink::~PtyLink() {
  close();
}

bool PtyLink::open(const std::string& linkPath) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return false;
  char name[kPathBytes] = {};
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    close();
    return false;
  }
  slavePath_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  int wake[2] = {-1, -1};
  if (slave_ < 0 || !makeRaw(slave_) || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    close();
    return false;
  }
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (!linkPath.empty()) {
    if (!placeSymlink(linkPath, slavePath_)) {
      close();
      return false;
    }
    linkPath_ = linkPath;
  }
  return true;
}

void PtyLink::close() {
  closeFd(&master_);
  closeFd(&slave_);
  closeFd(&wakeRead_);
  closeFd(&wakeWrite_);
  if (!linkPath_.empty()) ::unlink(linkPath_.c_str());
  linkPath_.clear();
}

void PtyLink::configure(double bytesPerSecond, double timeScale, int64_t dropAfterBytes) {
  inPacer_.setRate(bytesPerSecond, timeScale);
  outPacer_.setRate(bytesPerSecond, timeScale);
  dropAfterBytes_ = dropAfterBytes;
}

void PtyLink::requestStop() {
  stop_.store(true);
  if (wakeWrite_ >= 0) {
    const char token = 's';
    // The pipe is never drained: once written it keeps every wait awake.
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &token, 1);
  }
}

bool PtyLink::waitForWake(std::chrono::nanoseconds limit) {
  pollfd fd{wakeRead_, POLLIN, 0};
  timespec ts = toTimespec(limit);
  bool forever = limit == std::chrono::nanoseconds::max();
  ppoll(&fd, 1, forever ? nullptr : &ts, nullptr);
  return stop_.load();
}

bool PtyLink::pause(std::chrono::nanoseconds duration) {
  auto end = Clock::now() + duration;
  while (!stop_.load()) {
    auto now = Clock::now();
    if (now >= end) return true;
    waitForWake(end - now);
  }
  return false;
}

void PtyLink::hangUp() {
  hungUp_.store(true);
  closeFd(&master_);
  closeFd(&slave_);
}

bool PtyLink::readByte(uint8_t* byte) {
  if (inboxPos_ == inboxEnd_ && !fillInbox()) return false;
  *byte = inbox_[inboxPos_++];
  return true;
}

bool PtyLink::dropReached() const {
  return dropAfterBytes_ >= 0 && received_.load() >= static_cast<uint64_t>(dropAfterBytes_);
}

size_t PtyLink::readAllowance() {
  if (hungUp_.load()) {
    waitForWake(std::chrono::nanoseconds::max());
    return 0;
  }
  if (dropReached()) {
    hangUp();
    return 0;
  }
  size_t want = inPacer_.grant(Clock::now(), kInboxBytes);
  if (want == 0) {
    waitForWake(inPacer_.delay(Clock::now(), kInboxBytes));
    return 0;
  }
  if (dropAfterBytes_ < 0) return want;
  return std::min<uint64_t>(want, static_cast<uint64_t>(dropAfterBytes_) - received_.load());
}

bool PtyLink::waitForMaster(short events) {
  pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {master_, events, 0}};
  if (ppoll(fds, 2, nullptr, nullptr) < 0 || fds[0].revents != 0) return false;
  if ((fds[1].revents & events) != 0) return true;
  // A hang-up or error without data: look again a little later.
  waitForWake(kHangupRetry);
  return false;
}

void PtyLink::discardInput() {
  if (master_ >= 0) tcflush(master_, TCIFLUSH);
  inboxPos_ = inboxEnd_;
}

bool PtyLink::fillInbox() {
  while (!stop_.load()) {
    size_t want = readAllowance();
    if (want == 0 || !waitForMaster(POLLIN)) continue;
    ssize_t n = ::read(master_, inbox_, want);
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR) waitForWake(kHangupRetry);
      continue;
    }
    inPacer_.consume(static_cast<size_t>(n), Clock::now());
    received_ += static_cast<uint64_t>(n);
    inboxPos_ = 0;
    inboxEnd_ = static_cast<size_t>(n);
    if (dropReached()) hangUp();
    return true;
  }
  return false;
}

bool PtyLink::write(const void* data, size_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    if (stop_.load() || hungUp_.load()) return false;
    size_t chunk = outPacer_.grant(Clock::now(), count);
    if (chunk == 0) {
      waitForWake(outPacer_.delay(Clock::now(), count));
      continue;
    }
    if (!waitForMaster(POLLOUT)) continue;
    ssize_t n = ::write(master_, bytes, chunk);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    outPacer_.consume(static_cast<size_t>(n), Clock::now());
    sent_ += static_cast<uint64_t>(n);
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace vk::sim
