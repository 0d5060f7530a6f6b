/*
 * Exercises the platform SerialPort on a real Windows handle against a port whose far end echoes
 * each line, along with the overlapped-wait helper finishRequest. The Win32Serial fixture takes
 * the port name from an environment variable in SetUp, skipping when it is unset, then opens the
 * port and drains stale echoes. Each test writes through send and reads back with receiveLine or
 * readBytes. Closing the port, from the test or from another thread, must end waits and writes.
 * The Win32SerialOpen tests open scratch-directory paths to reach failed opens and refused
 * settings, and every test runs under a TimeLimit so that a stuck wait ends the run.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/debug_out.h"
#include "platform/event.h"
#include "platform/serial_port.h"
#include "platform/win32/overlapped_wait.h"
#include "win32/scratch_directory.h"
#include "win32/time_limit.h"

namespace vk {
namespace {

using namespace std::chrono_literals;
using test::ScratchDirectory;
using test::TimeLimit;

// The port that scripts/wine-serial-check maps to a pseudo-terminal whose
// other end echoes every line back.
constexpr const char* kPortVariable = "VK_WINE_COM1";
// kEchoWaitMs bounds each wait for echoed bytes to arrive. kQuietWaitMs is the silence after which
// drain treats the line as quiet, and it is also the timeout that the quiet-port test measures.
constexpr uint32_t kEchoWaitMs = 3000;
constexpr uint32_t kQuietWaitMs = 300;
// Each fixture and each stand-alone test holds a TimeLimit of this length.
constexpr auto kTestLimit = 20s;

// Wine is detected by ntdll exporting wine_get_version. The result is used only to excuse a second
// opener that succeeds.
bool runsUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// An unset variable yields an empty name, which SetUp takes as the cue to skip.
std::string mappedPort() {
  const char* name = std::getenv(kPortVariable);
  return name == nullptr ? std::string() : std::string(name);
}

class Win32Serial : public testing::Test {
 protected:
  void SetUp() override {
    name_ = mappedPort();
    if (name_.empty()) {
      GTEST_SKIP() << kPortVariable << " names no port mapped to an echoing pseudo-terminal "
                   << "(scripts/wine-serial-check sets it)";
    }
    // The ASSERT ends SetUp on a failed open, so neither drain nor the test body runs on a closed
    // port.
    ASSERT_EQ(port_->open(name_), PortStatus::ok) << name_;
    drain();
  }

  // Drops the echoes an earlier test left behind, until the line is quiet.
  void drain() {
    // Each readiness is followed by reading until readByte reports no byte (a negative value).
    // Only a full kQuietWaitMs without input ends the outer loop, so echoes that trickle in are
    // consumed too. A closed port also ends it, because waitForInput then returns something other
    // than ready.
    while (port_->waitForInput(kQuietWaitMs) == InputState::ready) {
      while (port_->readByte() >= 0) {
      }
    }
  }

  // The length is text.size(), so the string's terminating zero is never sent.
  bool send(const std::string& text) {
    return port_->write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }

  // Bytes up to and including '\r', taken one readByte at a time.
  std::string receiveLine() {
    std::string line;
    // The loop waits again only after the readable bytes are used up. It ends at '\r' or after a
    // wait of kEchoWaitMs with no input, and then returns the partial line so that the comparison
    // fails instead of hanging.
    while (line.empty() || line.back() != '\r') {
      if (port_->waitForInput(kEchoWaitMs) != InputState::ready) break;
      for (int byte = port_->readByte(); byte >= 0; byte = port_->readByte()) {
        line += static_cast<char>(byte);
        // Stopping right after '\r' leaves any bytes of a following line in the port.
        if (line.back() == '\r') break;
      }
    }
    return line;
  }

  // Members are destroyed in reverse order, so limit_ is destroyed last and the time limit still
  // covers the port's destruction.
  TimeLimit limit_{kTestLimit};
  std::string name_;
  std::unique_ptr<SerialPort> port_ = makeSerialPort();
};

TEST_F(Win32Serial, LinesComeBackByteByByte) {
  std::string longLine;
  // Characters run from '!' through 'z' (i = 89), then wrap back to '!' at i = 90. None of them is
  // '\r', so the line's only '\r' is the one appended at the end.
  for (int i = 0; i < 300; ++i) longLine += static_cast<char>('!' + i % 90);
  longLine += '\r';
  for (const std::string& line : {std::string("COM1 Port Test\r"), longLine}) {
    ASSERT_TRUE(send(line));
    EXPECT_EQ(receiveLine(), line);
  }
  // After both lines come back whole nothing is left over. kNoByte marks an open port with no
  // input, as distinct from kPortClosed.
  EXPECT_EQ(port_->readByte(), SerialPort::kNoByte);
}

// A bulk read takes what has arrived, in one call where it is all there,
// and never waits: a line comes back whole through readBytes alone.
TEST_F(Win32Serial, BulkReadsTakeWhatHasArrived) {
  std::string line(700, 'b');
  // 700 letters cycling A to Z, plus '\r', make 701 bytes. With a 256-byte buffer that takes at
  // least three readBytes calls.
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('A' + i % 26);
  line += '\r';
  ASSERT_TRUE(send(line));
  std::string back;
  uint8_t buffer[256];
  // The loop ends once the whole line has been collected, or when a wait times out. In the second
  // case the comparison below reports the shortfall.
  while (back.size() < line.size() && port_->waitForInput(kEchoWaitMs) == InputState::ready) {
    const int got = port_->readBytes(buffer, sizeof buffer);
    ASSERT_GE(got, 0);
    ASSERT_LE(static_cast<size_t>(got), sizeof buffer);
    back.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
  }
  EXPECT_EQ(back, line);
  // With nothing waiting, an open port's readBytes returns 0 instead of blocking.
  EXPECT_EQ(port_->readBytes(buffer, sizeof buffer), 0);
  port_->close();
  // After close, readBytes returns kPortClosed, which differs from the 0 of an empty open port.
  EXPECT_EQ(port_->readBytes(buffer, sizeof buffer), SerialPort::kPortClosed);
}

TEST_F(Win32Serial, QuietPortTimesOutWithoutReading) {
  // Nothing has been sent since SetUp drained the port.
  EXPECT_EQ(port_->readByte(), SerialPort::kNoByte);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(port_->waitForInput(kQuietWaitMs), InputState::timeout);
  // The elapsed time must reach scaled(kQuietWaitMs), less 20 ms of slack, so the timeout cannot
  // be reported early.
  EXPECT_GE(std::chrono::steady_clock::now() - started, scaled(kQuietWaitMs) - 20ms);
  EXPECT_TRUE(port_->isOpen());
}

TEST_F(Win32Serial, ClosedPortRefusesEveryCall) {
  port_->close();
  // The second close must be harmless.
  port_->close();
  const uint8_t byte = 'x';
  EXPECT_FALSE(port_->isOpen());
  EXPECT_FALSE(port_->write(&byte, 1));
  EXPECT_EQ(port_->readByte(), SerialPort::kPortClosed);
  // A closed port reports closed rather than timeout.
  EXPECT_EQ(port_->waitForInput(kQuietWaitMs), InputState::closed);
}

TEST_F(Win32Serial, CloseFromAnotherThreadWakesAWait) {
  std::promise<void> waiting;
  // The promise is set just before the wait begins. The 100 ms sleep below gives the thread time
  // to be inside waitForInput.
  auto result = std::async(std::launch::async, [&] {
    waiting.set_value();
    return port_->waitForInput(kWaitForever);
  });
  waiting.get_future().wait();
  std::this_thread::sleep_for(100ms);
  // The wait must still be blocked before close, so the closed result below comes from the close
  // and not from a wait that ended by itself.
  EXPECT_EQ(result.wait_for(0ms), std::future_status::timeout) << "the wait ended by itself";
  port_->close();
  // get blocks until the waiter returns. If close never wakes it, the TimeLimit ends the run.
  EXPECT_EQ(result.get(), InputState::closed);
}

TEST_F(Win32Serial, CloseWhileAnotherThreadWritesEndsItsWrites) {
  std::promise<void> writing;
  auto writes = std::async(std::launch::async, [&] {
    int done = 0;
    // Writes repeat until send fails, which the test expects to happen only after close. The
    // promise is set on the first success, so the close lands while writes are still flowing.
    while (send("Port Test\r")) {
      if (++done == 1) writing.set_value();
    }
    return done;
  });
  writing.get_future().wait();
  std::this_thread::sleep_for(50ms);
  port_->close();
  // The writer has returned, which means its loop ended, and it wrote at least once before that.
  EXPECT_GT(writes.get(), 0);
  EXPECT_FALSE(port_->isOpen());
}

TEST_F(Win32Serial, HeldPortIsRefusedToASecondOpener) {
  auto other = makeSerialPort();
  const PortStatus second = other->open(name_);
  // Only this combination skips the test: a successful second open while running under Wine.
  if (second == PortStatus::ok && runsUnderWine()) {
    GTEST_SKIP() << "Wine does not hold a serial device for its first opener";
  }
  EXPECT_EQ(second, PortStatus::accessDenied);
  EXPECT_FALSE(other->isOpen());
  // A refused second opener stays closed and leaves the first holder's port open.
  EXPECT_TRUE(port_->isOpen());
}

TEST_F(Win32Serial, ReopensAfterClose) {
  port_->close();
  ASSERT_EQ(port_->open(name_), PortStatus::ok);
  // The reopened port is drained again before the echo check.
  drain();
  ASSERT_TRUE(send("USB Port Test\r"));
  EXPECT_EQ(receiveLine(), "USB Port Test\r");
}

// Each failed open maps to a PortStatus value and leaves the port closed. The first case names a
// device path expected to be absent; the second is a directory.
TEST(Win32SerialOpen, ReportsWhyAPortCannotBeUsed) {
  TimeLimit limit(kTestLimit);
  ScratchDirectory scratch;
  ASSERT_TRUE(scratch.valid());
  ASSERT_TRUE(scratch.addDirectory("folder"));
  ASSERT_TRUE(scratch.addFile("plain"));
  const struct {
    std::string name;
    PortStatus expected;
  } cases[] = {
      {"\\\\.\\WCEUSBSH099", PortStatus::notFound},
      {scratch.pathOf("folder"),
       PortStatus::accessDenied},  // Windows refuses it as "access denied"
  };
  for (const auto& c : cases) {
    auto port = makeSerialPort();
    EXPECT_EQ(port->open(c.name), c.expected) << c.name;
    EXPECT_FALSE(port->isOpen()) << c.name;
    EXPECT_EQ(port->readByte(), SerialPort::kPortClosed) << c.name;
  }
}

// The results of the port settings are not used: a handle that refuses them
// (here a plain file, which has none) stays open, the refusals go to the
// debug output, and the port test would decide.
TEST(Win32SerialOpen, RefusedSettingsAreLoggedAndThePortStaysOpen) {
  TimeLimit limit(kTestLimit);
  ScratchDirectory scratch;
  ASSERT_TRUE(scratch.valid());
  ASSERT_TRUE(scratch.addFile("plain"));
  std::string debug;
  // setDebugSink returns the sink it replaces. The previous sink is put back before the checks, so
  // later output goes to it again.
  DebugSink previous = setDebugSink([&debug](std::string_view text) { debug += text; });
  auto port = makeSerialPort();
  EXPECT_EQ(port->open(scratch.pathOf("plain")), PortStatus::ok);
  EXPECT_TRUE(port->isOpen());
  setDebugSink(previous);
  // Each of the three settings calls must appear in the captured output, followed by " failed".
  for (const char* call : {"GetCommState", "GetCommTimeouts", "SetCommTimeouts"}) {
    EXPECT_NE(debug.find(std::string(call) + " failed"), std::string::npos) << call << debug;
  }
  port->close();
  // The handle was released by the close.
  EXPECT_TRUE(DeleteFileA(scratch.pathOf("plain").c_str()));
}

// A cancellation the driver never completes (here: a record whose event is
// never signalled) ends in a bounded time instead of hanging its caller.
TEST(Win32OverlappedWait, ACancellationThatNeverCompletesIsAbandonedInTime) {
  // kCancelMs is the time finishRequest is given for the cancellation to complete.
  constexpr DWORD kCancelMs = 100;
  TimeLimit limit(kTestLimit);
  ScratchDirectory scratch;
  ASSERT_TRUE(scratch.valid());
  ASSERT_TRUE(scratch.addFile("plain"));
  // No I/O is ever issued on this handle. The record's event is never signalled, so the request
  // never appears finished.
  HANDLE file = CreateFileA(scratch.pathOf("plain").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const struct {
    const char* name;
    bool closing;
    DWORD waitMs;
  } cases[] = {{"closed", true, INFINITE}, {"timed out", false, 50}};
  for (const auto& c : cases) {
    OVERLAPPED record{};
    // This is a manual-reset event, created unsignalled, and nothing sets it.
    record.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE closeEvent = CreateEventA(nullptr, TRUE, c.closing, nullptr);
    DWORD transferred = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(finishRequest(file, &record, closeEvent, c.waitMs, kCancelMs, &transferred),
              IoResult::abandoned)
        << c.name;
    // 5 s leaves wide room above the 50 ms wait plus the 100 ms cancel limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.name;
    CloseHandle(closeEvent);
    CloseHandle(record.hEvent);
  }
  CloseHandle(file);
}

}  // namespace
}  // namespace vk
