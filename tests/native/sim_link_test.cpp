// The virtual handheld's link: reopening, pacing, bounded lines, symlink and
// a stop that never hangs.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "native/sim_fixture.h"

namespace vk::sim::testing {
namespace {

using Clock = std::chrono::steady_clock;

// stop() must be back well within this.
constexpr auto kStopLimit = std::chrono::seconds(5);

class SimLinkTest : public SimTest {
 protected:
  // Runs stop() on another thread; true when it returned within the limit. A
  // stop that hangs ends the test program (the future could not be left).
  bool stopsInTime() {
    auto stopped = std::async(std::launch::async, [this] { sim_->stop(); });
    if (stopped.wait_for(kStopLimit) == std::future_status::ready) return true;
    std::fprintf(stderr, "DeviceSim::stop() hung\n");
    std::abort();
  }
};

TEST_F(SimLinkTest, ClientMayCloseAndReopenThePort) {
  startSim();
  for (int attempt = 0; attempt < 8; ++attempt) {
    ASSERT_TRUE(client_->open(sim_->portPath())) << attempt;
    EXPECT_TRUE(exchange("COM2 Port Test\r", "COM2 Port Test\r\n")) << attempt;
    client_->close();
  }
  EXPECT_FALSE(sim_->hungUp());
}

TEST_F(SimLinkTest, StopReturnsWithClientAttachedMidErase) {
  SimConfig config = smallConfig();
  config.requireUnlock = false;
  config.eraseMs = 100000000;  // far beyond the stop limit even at the test time scale
  startSim(config);
  ASSERT_TRUE(exchange("erase 24000 1000\r", "erase 24000 1000\r\n"));
  EXPECT_TRUE(stopsInTime());
  EXPECT_EQ(sim_->eraseCount(), 0);
}

TEST_F(SimLinkTest, StopReturnsWithClientAttachedMidBlock) {
  SimConfig config = smallConfig();
  config.requireUnlock = false;
  startSim(config);
  ASSERT_TRUE(exchange("wdata 24000 100\r", ":wdata=\r\n"));
  ASSERT_TRUE(client_->send("JEXS0123"));
  EXPECT_TRUE(stopsInTime());
  EXPECT_TRUE(sim_->blocks().empty());
}

TEST_F(SimLinkTest, StopReturnsWhileTheClientReadsNothing) {
  SimConfig config = smallConfig();
  config.faults.longLineBytes = 1u << 20;  // far more than the pty buffers hold
  startSim(config);
  ASSERT_TRUE(client_->send("COM1 Port Test\r"));
  ASSERT_TRUE(sim_->waitForLine("Port Test", kReplyMs));
  EXPECT_TRUE(stopsInTime());
}

TEST_F(SimLinkTest, OverlongLineIsCutAndCounted) {
  startSim();
  std::string line(kMaxLineBytes + 10, 'q');
  ASSERT_TRUE(client_->send(line + "\r"));
  ASSERT_TRUE(sim_->waitForLine(std::string(10, 'q') + "\r", kReplyMs));
  std::vector<std::string> lines = sim_->commandLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kMaxLineBytes, 'q'));
  EXPECT_EQ(lines[1], std::string(10, 'q') + "\r");
}

TEST_F(SimLinkTest, SymlinkPointsAtTheSlaveUntilStop) {
  std::string link = ::testing::TempDir() + "vk_sim_link_" + std::to_string(::getpid());
  SimConfig config = smallConfig();
  config.linkPath = link;
  startSim(config);
  EXPECT_EQ(sim_->portPath(), link);
  char target[256] = {};
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), sim_->slavePath());
  EXPECT_TRUE(exchange("USB Port Test\r", "USB Port Test\r\n"));
  client_.reset();
  sim_->stop();
  struct stat st {};
  EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

TEST_F(SimLinkTest, RateLimitsBothDirections) {
  // 2,000 bytes/s at real time: 1,000 bytes in and 1,001 back need 1 s, less
  // the few bytes a burst lets through at once.
  vk::setTimeScale(1.0);
  SimConfig config = smallConfig();
  config.bytesPerSecond = 2000;
  startSim(config);
  std::string line(999, 'r');
  auto begin = Clock::now();
  ASSERT_TRUE(exchange(line + "\r", line + "\r\n"));
  auto elapsed = Clock::now() - begin;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
}

}  // namespace
}  // namespace vk::sim::testing
