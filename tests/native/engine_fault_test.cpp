// Every fault of the handheld ends the run with the right result, within the
// protocol.s time limits, with no thread or port left behind.
#include <chrono>

#include "native/engine_fixture.h"
#include "native/scripted_port.h"

namespace vk::testing {
namespace {

// Two body blocks plus the start block, so a clean run sends three wdata lines and one erase.
constexpr uint64_t kThreeBlockImage = 180256 + 2 * 131072;
// Generous wall-clock bound: every fault ends through a protocol limit of at
// most 120 s (scaled), plus the fixed pauses.
constexpr auto kRunBound = std::chrono::seconds(20);

// noLink is a run whose openBootloaderLink failed, which flash reports as -1.
enum class Outcome { finished, watchdog, noLink };

struct FaultCase {
  const char* name;
  void (*apply)(sim::Faults&);
  Outcome outcome;
  size_t writeRequests;  // "wdata" lines the handheld received
  size_t eraseLines;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class EngineFaults : public EngineTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(EngineFaults, EndTheRunCleanly) {
  const FaultCase& c = GetParam();
  sim::SimConfig config = simConfig();
  // apply edits only the faults of a copy of the default config, before the handheld starts.
  c.apply(config.faults);
  std::string image = makeImage(kThreeBlockImage);
  // Counted before the handheld starts, so once engine and handheld are both reset, every
  // descriptor either one opened must be closed again.
  int descriptors = openDescriptors();
  startSim(config);

  auto start = std::chrono::steady_clock::now();
  int result = flash(image);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kRunBound);

  switch (c.outcome) {
    case Outcome::finished:
      EXPECT_EQ(result, kPageFinished);
      EXPECT_EQ(state_.updateState, kUpdateAcknowledged);
      break;
    case Outcome::watchdog:
      EXPECT_EQ(result, kPageWatchdog);
      EXPECT_NE(state_.updateState, kUpdateAcknowledged);
      EXPECT_TRUE(state_.stopRequested);
      break;
    case Outcome::noLink:
      EXPECT_EQ(result, -1);
      break;
  }
  EXPECT_TRUE(ui_.shown().empty());
  EXPECT_EQ(linesWith("wdata ").size(), c.writeRequests);
  EXPECT_EQ(linesWith("erase ").size(), c.eraseLines);
  // The port is closed by the time flash returns, whatever the outcome.
  EXPECT_FALSE(engine_->link().portOpen());
  engine_.reset();
  sim_.reset();
  EXPECT_EQ(openDescriptors(), descriptors);
}

// BlockRefused fails block 0, whose request still arrived, so there is one wdata. SilentAfterBlock
// and LinkDropped stop after the second request. The three finished cases show that stray bytes,
// an unterminated 5000-byte line and a missing :F= line are all tolerated. A base address other
// than 00000000 stops the run before any erase.
INSTANTIATE_TEST_SUITE_P(
    Engine, EngineFaults,
    ::testing::Values(
        FaultCase{"EraseRefused", [](sim::Faults& f) { f.failErase = true; }, Outcome::watchdog, 0,
                  1},
        FaultCase{"BlockRefused", [](sim::Faults& f) { f.failBlock = 0; }, Outcome::watchdog, 1, 1},
        FaultCase{"SilentAfterBlock", [](sim::Faults& f) { f.silentAfterBlock = 1; },
                  Outcome::watchdog, 2, 1},
        FaultCase{"LinkDropped", [](sim::Faults& f) { f.dropAfterBytes = 200000; },
                  Outcome::watchdog, 2, 1},
        // The link drops inside the download-start line: no echo ever comes,
        // and the re-armed watchdog still ends the run.
        FaultCase{"PreambleNeverEchoed", [](sim::Faults& f) { f.dropAfterBytes = 145; },
                  Outcome::watchdog, 0, 0},
        FaultCase{"StrayAndZeroBytes", [](sim::Faults& f) { f.strayBytes = true; },
                  Outcome::finished, 3, 1},
        FaultCase{"UnterminatedLongLine", [](sim::Faults& f) { f.longLineBytes = 5000; },
                  Outcome::finished, 3, 1},
        FaultCase{"NoFileLine", [](sim::Faults& f) { f.omitFileLine = true; }, Outcome::finished, 3,
                  1},
        FaultCase{"OtherBaseAddress", [](sim::Faults& f) { f.reportAddress = "00100000"; },
                  Outcome::watchdog, 0, 0},
        // Nine digits would wrap to base 0 in 32 bits.
        FaultCase{"NineDigitBaseAddress", [](sim::Faults& f) { f.reportAddress = "100000000"; },
                  Outcome::watchdog, 0, 0},
        FaultCase{"PortTestNeverAnswered", [](sim::Faults& f) { f.ignorePortTest = true; },
                  Outcome::noLink, 0, 0}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(EngineTest, EightAttemptsCycleThroughTheGivenPorts) {
  sim::SimConfig config = simConfig();
  // The handheld never answers the port test, so every attempt fails and the link never opens.
  config.faults.ignorePortTest = true;
  startSim(config);
  makeEngine();
  LinkOptions options;
  // The first entry never opens, so the eight attempts alternate between a failed open and the
  // handheld.
  options.ports = {{"/nonexistent/port-a", LinkKind::serial}, {sim_->portPath(), LinkKind::usb}};
  EXPECT_FALSE(engine_->openBootloaderLink(options));
  // Four of the eight attempts reached the handheld.
  EXPECT_EQ(linesWith("USB Port Test").size(), 4u);
}

TEST_F(EngineTest, FailedDataWriteAbandonsTheBlock) {
  startSim();
  state_.imagePath = makeImage(kThreeBlockImage);
  makeEngine();
  std::string sent;
  LinkOptions options = linkOptions();
  int chunks = 0;
  // The first block is 131072 bytes, 128 chunks of 1024, so the 140th chunk is the twelfth chunk
  // of the second block.
  options.makePort = scriptedPorts(ScriptedPort::failing([&chunks](std::string_view bytes) {
                                     return bytes.size() == 1024 && ++chunks == 140;
                                   }),
                                   &sent);
  ASSERT_TRUE(engine_->openBootloaderLink(options));
  EXPECT_EQ(engine_->runProgressPage([this] { engine_->runNormalWorker(); }), kPageWatchdog);
  engine_->shutdown();

  size_t failure = sent.find("<failed>");
  ASSERT_NE(failure, std::string::npos);
  // Nothing after the failed chunk: no block end, no mark, no next block.
  EXPECT_EQ(sent.size(), failure + 8);
  EXPECT_EQ(linesWith("wdata ").size(), 2u);
  // Both block requests arrived, but the handheld completed only the first block.
  EXPECT_EQ(sim_->blocks().size(), 1u);
}

TEST_F(EngineTest, InvalidIdentityAnswerShowsTheIdentityPageWithoutAProgressPage) {
  sim::SimConfig config = simConfig();
  config.identityRecord = "Lumo 7150 XYZ ENG";  // neither WBT nor NBT
  startSim(config);
  makeEngine();
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  EXPECT_FALSE(engine_->queryBootloaderIdentity());
  EXPECT_EQ(ui_.shown(), std::vector<ErrorPage>{ErrorPage::identityInvalid});
  EXPECT_TRUE(state_.device.modelId.empty());
}

TEST_F(EngineTest, IdentityOfAnotherModelIsKeptAndFailsTheImageCheck) {
  sim::SimConfig config = simConfig();
  config.identityRecord = "Lumo 9000 WBT GER";
  startSim(config);
  // The identity is split into model, bootloader kind and language even though this model then
  // fails the image check. That check closes the page before the download preamble is sent.
  EXPECT_EQ(flash(makeImage(180256)), kPageClosed);
  EXPECT_EQ(state_.device.modelId, "Lumo 9000");
  EXPECT_EQ(state_.device.bootloaderKind, "WBT");
  EXPECT_EQ(state_.device.languageCode, "GER");
  EXPECT_EQ(ui_.shown(), std::vector<ErrorPage>{ErrorPage::incompatibleImage});
  EXPECT_TRUE(linesWith("start NB").empty());
}

}  // namespace
}  // namespace vk::testing
