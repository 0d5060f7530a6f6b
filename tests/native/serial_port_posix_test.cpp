// The POSIX serial port on a pseudo-terminal: a write succeeds only when
// every byte went out, and close() from another thread ends a blocked write
// or wait as a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/serial_port.h"

namespace vk {
namespace {

class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      slave_ = ptsname(master_);
    }
  }
  ~PtyPair() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& slave() const { return slave_; }
  int master() const { return master_; }

 private:
  int master_ = -1;
  std::string slave_;
};

constexpr auto kLimit = std::chrono::seconds(5);

TEST(PosixSerialPort, CloseFromAnotherThreadFailsABlockedWrite) {
  PtyPair pty;
  ASSERT_FALSE(pty.slave().empty());
  auto port = makeSerialPort();
  ASSERT_EQ(port->open(pty.slave()), PortStatus::ok);
  // Nobody reads the master: a large write fills the pty and blocks.
  std::vector<uint8_t> data(1 << 20, 'x');
  auto writing =
      std::async(std::launch::async, [&] { return port->write(data.data(), data.size()); });
  EXPECT_EQ(writing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  port->close();
  ASSERT_EQ(writing.wait_for(kLimit), std::future_status::ready);
  EXPECT_FALSE(writing.get());
  EXPECT_FALSE(port->write(data.data(), 1));
  EXPECT_EQ(port->readByte(), SerialPort::kPortClosed);
}

TEST(PosixSerialPort, CloseWakesAWaitAndReadsNeverBlock) {
  PtyPair pty;
  auto port = makeSerialPort();
  ASSERT_EQ(port->open(pty.slave()), PortStatus::ok);
  EXPECT_EQ(port->readByte(), SerialPort::kNoByte);
  ASSERT_EQ(::write(pty.master(), "A", 1), 1);
  EXPECT_EQ(port->waitForInput(kWaitForever), InputState::ready);
  EXPECT_EQ(port->readByte(), 'A');

  auto waiting = std::async(std::launch::async, [&] { return port->waitForInput(kWaitForever); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  port->close();
  ASSERT_EQ(waiting.wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(waiting.get(), InputState::closed);
}

// Bulk reads take what has arrived in one call, never block, and tell a
// closed port from an empty one.
TEST(PosixSerialPort, ReadBytesTakesWhatHasArrived) {
  PtyPair pty;
  auto port = makeSerialPort();
  ASSERT_EQ(port->open(pty.slave()), PortStatus::ok);
  uint8_t bytes[16] = {};
  EXPECT_EQ(port->readBytes(bytes, sizeof bytes), 0);
  ASSERT_EQ(::write(pty.master(), "JEXS\0abc", 8), 8);
  ASSERT_EQ(port->waitForInput(kWaitForever), InputState::ready);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(port->readBytes(bytes, 5), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), std::string("JEXS\0", 5));
  EXPECT_EQ(port->readBytes(bytes, sizeof bytes), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "abc");
  port->close();
  EXPECT_EQ(port->readBytes(bytes, sizeof bytes), SerialPort::kPortClosed);
}

TEST(PosixSerialPort, PurgeDropsWhatWasReceivedButNotWhatComesAfter) {
  constexpr uint32_t kPurgeWaitMs = 5000;
  PtyPair pty;
  auto port = makeSerialPort();
  ASSERT_EQ(port->open(pty.slave()), PortStatus::ok);
  ASSERT_EQ(::write(pty.master(), "stale", 5), 5);
  ASSERT_EQ(port->waitForInput(kPurgeWaitMs), InputState::ready);
  port->purgeInput();
  EXPECT_EQ(port->readByte(), SerialPort::kNoByte);
  ASSERT_EQ(::write(pty.master(), "N", 1), 1);
  ASSERT_EQ(port->waitForInput(kPurgeWaitMs), InputState::ready);
  EXPECT_EQ(port->readByte(), 'N');
  port->close();
  port->purgeInput();  // a closed port ignores it
}

TEST(PosixSerialPort, AShortScaledWaitStillWaits) {
  PtyPair pty;
  auto port = makeSerialPort();
  ASSERT_EQ(port->open(pty.slave()), PortStatus::ok);
  double previous = timeScale();
  setTimeScale(0.0001);  // 10 ms of nominal time is 1 microsecond
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port->waitForInput(10), InputState::timeout);
  setTimeScale(previous);
  // Rounded up to the poll's resolution rather than down to a busy spin.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
}

TEST(PosixSerialPort, ASecondOpenerIsRefusedAndMissingPortsAreNotFound) {
  PtyPair pty;
  auto first = makeSerialPort();
  auto second = makeSerialPort();
  ASSERT_EQ(first->open(pty.slave()), PortStatus::ok);
  EXPECT_EQ(second->open(pty.slave()), PortStatus::accessDenied);
  first->close();
  EXPECT_EQ(second->open(pty.slave()), PortStatus::ok);
  EXPECT_EQ(makeSerialPort()->open("/nonexistent/ttyX"), PortStatus::notFound);
}

// Two threads that close the port at once (the watchdog and the reader, say)
// close each descriptor once: a second close of a number that another thread
// has meanwhile been given takes that thread's descriptor away.
TEST(PosixSerialPort, ConcurrentClosersCloseEachDescriptorOnce) {
  constexpr int kRounds = 300;
  PtyPair pty;
  std::atomic<bool> stop{false};
  std::atomic<int> lost{0};
  // Takes freshly freed numbers all the time and finds out when one of its
  // own descriptors was closed under it.
  std::thread prober([&] {
    while (!stop) {
      int fds[2];
      if (pipe(fds) != 0) continue;
      if (::write(fds[1], "x", 1) != 1 && errno == EBADF) ++lost;
      std::this_thread::yield();
      if (::close(fds[0]) != 0) ++lost;
      if (::close(fds[1]) != 0) ++lost;
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    auto port = makeSerialPort();
    ASSERT_EQ(port->open(pty.slave()), PortStatus::ok);
    auto waiting = std::async(std::launch::async, [&] { return port->waitForInput(kWaitForever); });
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    auto closer = [&] {
      start.wait();
      port->close();
    };
    std::thread first(closer), second(closer);
    go.set_value();
    first.join();
    second.join();
    EXPECT_EQ(waiting.get(), InputState::closed);
  }
  stop = true;
  prober.join();
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace vk
