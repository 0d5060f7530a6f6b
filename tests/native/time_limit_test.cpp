// The engine's time limits fire at their nominal time (scaled). Lower bounds
// are measured from a moment that comes before the limit is armed, so they
// are tight; upper bounds are measured from the last thing the engine did
// before it started waiting, and are generous.
#include <atomic>
#include <chrono>
#include <thread>

#include "native/engine_fixture.h"

namespace vk::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLowerFactor = 0.99;
constexpr double kUpperFactor = 1.25;
constexpr auto kUpperSlack = std::chrono::milliseconds(300);
constexpr uint64_t kMinimal = 180256;
constexpr uint64_t kBlock = 131072;
constexpr uint32_t kSimEraseMs = 1000;
constexpr uint32_t kErasePauseMs = 3000;
constexpr uint32_t kPassPauseMs = 100;
// The nominal limits, written out here so that a changed engine constant
// fails the test instead of moving it along.
constexpr uint32_t kWatchdogNominalMs = 60000;
constexpr uint32_t kIdentityNominalMs = 10000;
constexpr uint32_t kPortWaitNominalMs = 20000;
constexpr uint32_t kPreambleDelayNominalMs = 2000;
constexpr auto kEchoesIn = std::chrono::milliseconds(200);
constexpr uint32_t kPortTestNominalMs = 12000;
// Run coarse enough that a loaded machine's delay stays inside the margin
// between the late answers and the limit.
constexpr double kPortTestTimeScale = 0.05;

class EngineTimeLimits : public EngineTest {
 protected:
  void expectFiresAt(Clock::time_point armedNotBefore, Clock::time_point lastAction,
                     Clock::time_point fired, uint32_t nominalMs) {
    EXPECT_GE(wallMs(fired - armedNotBefore), wallMs(scaled(nominalMs)) * kLowerFactor)
        << "nominal " << nominalMs << " ms";
    EXPECT_LE(wallMs(fired - lastAction),
              wallMs(scaled(nominalMs)) * kUpperFactor + wallMs(kUpperSlack))
        << "nominal " << nominalMs << " ms";
  }
};

TEST_F(EngineTimeLimits, WatchdogEndsAStalledDownloadAfterSixtySeconds) {
  sim::SimConfig config = simConfig();
  config.faults.silentAfterBlock = 0;
  startSim(config);
  state_.imagePath = makeImage(kMinimal + 2 * kBlock);
  makeEngine();
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  EXPECT_EQ(engine_->runProgressPage([this] { engine_->runNormalWorker(); }), kPageWatchdog);
  Clock::time_point fired = Clock::now();
  engine_->shutdown();
  // Re-armed at the block's progress report, after the write request and
  // before the mark.
  auto request = lineTime("wdata 2c000");
  auto mark = lineTime("shmsg e 2 \"*\"");
  ASSERT_TRUE(request && mark);
  expectFiresAt(*request, *mark, fired, kWatchdogNominalMs);
}

TEST_F(EngineTimeLimits, MissingIdentityAnswerEndsThePageAfterTenSeconds) {
  sim::SimConfig config = simConfig();
  config.faults.silentFromLine = "rbmc";
  startSim(config);
  state_.imagePath = makeImage(kMinimal);
  makeEngine();
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  // Every received byte re-arms the 60 s watchdog: the echoes of the unlock
  // lines must be in before the query arms its 10 s.
  ASSERT_TRUE(sim_->waitForLine("set 5 F800", 1000));
  std::this_thread::sleep_for(kEchoesIn);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(engine_->runProgressPage([this] { engine_->runNormalWorker(); }), kPageWatchdog);
  Clock::time_point fired = Clock::now();
  engine_->shutdown();
  auto request = lineTime("rbmc");
  ASSERT_TRUE(request);
  expectFiresAt(start, *request, fired, kIdentityNominalMs);
  // The query gives up without a page of its own; the front end shows 113.
  EXPECT_TRUE(ui_.shown().empty());
  EXPECT_TRUE(linesWith(":A=").empty());
}

TEST_F(EngineTimeLimits, MissingIdentityAnswerWithoutAPageEndsTheQueryAfterTenSeconds) {
  sim::SimConfig config = simConfig();
  config.faults.silentFromLine = "rbmc";
  startSim(config);
  makeEngine();
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(engine_->queryBootloaderIdentity());
  Clock::time_point gaveUp = Clock::now();
  auto request = lineTime("rbmc");
  ASSERT_TRUE(request);
  expectFiresAt(start, *request, gaveUp, kIdentityNominalMs);
  EXPECT_EQ(ui_.shown(), std::vector<ErrorPage>{ErrorPage::identityInvalid});
  EXPECT_TRUE(state_.device.modelId.empty());
}

TEST_F(EngineTimeLimits, PortThatNeverOpensEndsThePageAfterTheTwentySecondWait) {
  makeEngine();
  Clock::time_point start = Clock::now();
  EXPECT_EQ(engine_->runProgressPage([this] { engine_->startImageDownload(); }), kPageWatchdog);
  Clock::time_point fired = Clock::now();
  expectFiresAt(start, start, fired, kPreambleDelayNominalMs + kPortWaitNominalMs);
}

// Waits of the download thread that the watchdog would otherwise end first:
// the test keeps the watchdog armed, as steady progress would, until the
// download has given up.
struct AnswerLimitCase {
  const char* name;
  void (*fault)(sim::Faults&);
  uint64_t imageSize;
  const char* armedAfter;  // a line the limit is armed after, at least `extraMs` later
  uint32_t extraMs;
  const char* lastLine;  // the last line before the wait starts
  const char* text;      // the debug text of the time-out
  uint32_t limitMs;
};

void PrintTo(const AnswerLimitCase& c, std::ostream* os) {
  *os << c.name;
}

class AnswerLimits : public EngineTimeLimits,
                     public ::testing::WithParamInterface<AnswerLimitCase> {};

TEST_P(AnswerLimits, FireAtTheirNominalTime) {
  const AnswerLimitCase& c = GetParam();
  sim::SimConfig config = simConfig();
  config.eraseMs = kSimEraseMs;
  c.fault(config.faults);
  startSim(config);
  state_.imagePath = makeImage(c.imageSize);
  makeEngine();
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  std::atomic<bool> keep{true};
  std::thread keeper([this, &keep, &c] {
    while (keep && !debugTime(c.text)) {
      engine_->armWatchdog(protocol::kWatchdogMs);
      std::this_thread::sleep_for(scaled(protocol::kWatchdogMs / 10));
    }
  });
  engine_->runProgressPage([this] { engine_->runNormalWorker(); });
  keep = false;
  keeper.join();
  engine_->shutdown();

  auto fired = debugTime(c.text);
  auto armed = lineTime(c.armedAfter);
  auto last = lineTime(c.lastLine);
  ASSERT_TRUE(fired && armed && last);
  expectFiresAt(*armed + scaled(c.extraMs), *last, *fired, c.limitMs);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, AnswerLimits,
    ::testing::Values(AnswerLimitCase{"Erase", [](sim::Faults& f) { f.failErase = true; }, kMinimal,
                                      "start NB image download", kErasePauseMs, "erase ",
                                      "\nErase Flash time out\n", 120000},
                      AnswerLimitCase{"WritePrompt",
                                      [](sim::Faults& f) { f.silentFromLine = "wdata"; }, kMinimal,
                                      "erase ", kSimEraseMs + kPassPauseMs, "wdata ",
                                      "\n Request wdata 60 seconds time out\n", 60000},
                      AnswerLimitCase{"BlockAnswer", [](sim::Faults& f) { f.failBlock = 0; },
                                      kMinimal + kBlock, "wdata 2c000", 0, "shmsg e 2 \"*\"",
                                      "\n Request record 60 seconds time out\n", 360000}),
    [](const ::testing::TestParamInfo<AnswerLimitCase>& info) { return info.param.name; });

// A bootloader that answers its port test late, within the 12 s limit, is
// found by the first attempt: the opener waits the whole limit.
TEST_F(EngineTimeLimits, LatePortTestAnswersWithinTheLimitAreFound) {
  setTimeScale(std::max(engineTimeScale(), kPortTestTimeScale));
  for (uint32_t delayMs : {2000u, kPortTestNominalMs * 3 / 4}) {
    SCOPED_TRACE(delayMs);
    state_.stopRequested = false;
    sim::SimConfig config = simConfig();
    config.faults.portTestDelayMs = delayMs;
    startSim(config);
    makeEngine();
    EXPECT_TRUE(engine_->openBootloaderLink(linkOptions()));
    EXPECT_EQ(linesWith("Port Test").size(), 1u);
    engine_->shutdown();
    engine_.reset();
    sim_.reset();
  }
}

}  // namespace
}  // namespace vk::testing
