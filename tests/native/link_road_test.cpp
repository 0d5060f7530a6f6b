// The bootloader link from the handheld's side: the serial and the USB road,
// a port held by another program, bytes that come before the reader accepts
// input, and the writer's rules.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

#include "native/engine_fixture.h"

namespace vk::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kMinimal = 180256;
constexpr double kLinkTimeScale = 0.05;
constexpr uint32_t kLastLineMs = 3000;
constexpr double kCausalFactor = 0.99;
constexpr double kUpperFactor = 2.0;
constexpr auto kUpperSlack = std::chrono::milliseconds(300);

struct RoadCase {
  const char* name;
  const char* portName;  // the name the handheld's port is reached by
  const char* portTest;
  bool serial;
};

void PrintTo(const RoadCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkRoads : public EngineTest, public ::testing::WithParamInterface<RoadCase> {};

// The port's name decides the link kind, its port-test line and whether the
// unlock sends "set 1 1".
TEST_P(LinkRoads, FlashTheImageEndToEnd) {
  const RoadCase& c = GetParam();
  sim::SimConfig config = simConfig();
  config.linkPath = (dir_ / c.portName).string();
  startSim(config);
  state_.imagePath = makeImage(kMinimal);
  makeEngine();
  LinkOptions options;
  options.ports = {portChoiceFor(sim_->portPath())};
  ASSERT_TRUE(engine_->openBootloaderLink(options));
  EXPECT_EQ(state_.serialLink, c.serial);
  EXPECT_EQ(engine_->runProgressPage([this] { engine_->runNormalWorker(); }), kPageFinished);
  engine_->shutdown();
  // The handheld may still be taking in the last line.
  EXPECT_TRUE(sim_->waitForLine("task 0", kLastLineMs));
  std::vector<std::string> lines = sim_->commandLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), c.portTest);
  EXPECT_EQ(linesWith("set 1 1").size(), c.serial ? 0u : 1u);
  EXPECT_EQ(linesWith("set 1 0").size(), 1u);
  EXPECT_TRUE(sim_->ranImage());
  EXPECT_EQ(sim_->blocks().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, LinkRoads,
    ::testing::Values(RoadCase{"Com1", "COM1", "COM1 Port Test\r", true},
                      RoadCase{"Com2", "COM2", "COM2 Port Test\r", true},
                      RoadCase{"Usb", "WCEUSBSH001", "USB Port Test\r", false}),
    [](const ::testing::TestParamInfo<RoadCase>& info) { return info.param.name; });

// Holds a port the way another program would: open and locked.
class PortHolder {
 public:
  explicit PortHolder(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
    locked_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~PortHolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

TEST_F(EngineTest, PortHeldByAnotherProgramCostsItsPausesThenTheNextNameIsTried) {
  setTimeScale(std::max(engineTimeScale(), kLinkTimeScale));
  sim::SimConfig config = simConfig();
  sim::DeviceSim held(config);
  ASSERT_TRUE(held.start());
  PortHolder holder(held.portPath());
  ASSERT_TRUE(holder.locked());
  startSim();
  makeEngine();
  LinkOptions options;
  options.ports = {{held.portPath(), LinkKind::usb}, {sim_->portPath(), LinkKind::usb}};
  Clock::time_point start = Clock::now();
  ASSERT_TRUE(engine_->openBootloaderLink(options));
  EXPECT_TRUE(held.commandLines().empty());
  auto portTest = lineTime("USB Port Test");
  ASSERT_TRUE(portTest);
  // 2,000 ms; attempt 1: 500 ms, refused, 100 ms and 1,000 ms; attempt 2:
  // 500 ms, then 2,000 ms before the port test.
  constexpr uint32_t kNominalMs = 2000 + 500 + 100 + 1000 + 500 + 2000;
  double nominal = wallMs(scaled(kNominalMs));
  EXPECT_GE(wallMs(*portTest - start), nominal * kCausalFactor);
  EXPECT_LE(wallMs(*portTest - start), nominal * kUpperFactor + wallMs(kUpperSlack));
}

// The handheld's bytes that wait in the port when it is opened arrive during
// the reader's first 2 s and are dropped: a port-test text among them does
// not pass the port test.
TEST_F(EngineTest, BytesBeforeTheReaderAcceptsInputAreDropped) {
  sim::SimConfig config = simConfig();
  config.faults.ignorePortTest = true;
  startSim(config);
  ASSERT_TRUE(sim_->sendUnprompted("USB Port Test\r\n"));
  makeEngine();
  LinkOptions options = linkOptions();
  EXPECT_FALSE(engine_->openBootloaderLink(options));
  EXPECT_EQ(linesWith("USB Port Test").size(), 8u);
}

TEST_F(EngineTest, WriterSkipsTheImageVersionCommandAndRefusesEverythingAfterAStop) {
  startSim();
  makeEngine();
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  BootloaderLink& link = engine_->link();
  EXPECT_TRUE(link.sendCommand("Draw image version"));
  ASSERT_TRUE(link.sendCommand("marker\r"));
  ASSERT_TRUE(sim_->waitForLine("marker", 3000));
  EXPECT_EQ(sim_->commandLines().back(), "marker\r");
  EXPECT_TRUE(linesWith("Draw").empty());

  uint64_t received = sim_->bytesReceived();
  state_.stopRequested = true;
  const uint8_t data[] = {'J', 'E', 'X', 'S'};
  EXPECT_FALSE(link.sendCommand("after the stop\r"));
  EXPECT_FALSE(link.sendData(data, sizeof data));
  std::string debug = debugText();
  size_t first = debug.find("\nReady write file but disconnect\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(debug.find("\nReady write file but disconnect\n", first + 1), std::string::npos);
  engine_->shutdown();
  EXPECT_EQ(sim_->bytesReceived(), received);
}

}  // namespace
}  // namespace vk::testing
