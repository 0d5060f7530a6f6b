// The pauses of a full update as the handheld sees them. Each pause is
// measured from a moment that causes what follows (the engine cannot send the
// later line before it), so a slow handheld only lengthens the measurement:
// the lower bound is tight. Upper bounds are generous: they catch a pause
// that grew, not a slow machine.
#include <chrono>

#include "native/engine_fixture.h"

namespace vk::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPauseTimeScale = 0.1;
constexpr double kLowerFactor = 0.99;
constexpr double kUpperFactor = 2.0;
constexpr auto kUpperSlack = std::chrono::milliseconds(300);
constexpr uint64_t kThreeBlockImage = 180256 + 2 * 131072;

struct PauseCase {
  const char* name;
  const char* from;  // "" for the moment the link was opened
  const char* to;    // "" for the end of the progress page
  uint32_t nominalMs;
};

// The opener: 2,000 ms, then 500 ms before the attempt, then 2,000 ms before
// the port test. The unlock, after the port test's echo: 500 ms after "ew
// DC386857" and after "9CAE8BEF". The download: 2,000 ms before the
// preamble, 3,000 ms before the erase, 100 ms before each pass, 500 ms after
// each mark, 1,000 ms after "task 0".
constexpr PauseCase kPauses[] = {
    {"BeforeThePortTest", "", "USB Port Test", 4500},
    {"FirstUnlockPause", "USB Port Test", "9CAE8BEF", 500},
    {"BothUnlockPauses", "USB Port Test", ".\r\n", 1000},
    {"BeforeThePreamble", "rbmc Temp.txt", ":A=00000000", 2000},
    {"BeforeTheErase", "start NB image download", "erase ", 3000},
    {"BeforeTheFirstPass", "erase ", "wdata 2c000", 100},
    {"AfterTheFirstMark", "wdata 2c000", "wdata 4c000", 500 + 100},
    {"AfterTheSecondMark", "wdata 4c000", "wdata 24000", 500 + 100},
    {"AfterTaskZero", "wdata 24000", "", 1000},
};

TEST_F(EngineTest, WirePausesLastTheirNominalTime) {
  setTimeScale(std::max(engineTimeScale(), kPauseTimeScale));
  sim::SimConfig config = simConfig();
  config.eraseMs = 0;  // the erase answer comes at once
  startSim(config);
  state_.imagePath = makeImage(kThreeBlockImage);
  makeEngine();
  Clock::time_point opened = Clock::now();
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  ASSERT_EQ(engine_->runProgressPage([this] { engine_->runNormalWorker(); }), kPageFinished);
  Clock::time_point pageEnded = Clock::now();
  engine_->shutdown();

  for (const PauseCase& c : kPauses) {
    SCOPED_TRACE(c.name);
    std::optional<Clock::time_point> from = *c.from ? lineTime(c.from) : opened;
    std::optional<Clock::time_point> to = *c.to ? lineTime(c.to) : pageEnded;
    ASSERT_TRUE(from && to);
    double measured = wallMs(*to - *from);
    double nominal = wallMs(scaled(c.nominalMs));
    EXPECT_GE(measured, nominal * kLowerFactor) << "nominal " << c.nominalMs << " ms";
    EXPECT_LE(measured, nominal * kUpperFactor + wallMs(kUpperSlack))
        << "nominal " << c.nominalMs << " ms";
  }
}

}  // namespace
}  // namespace vk::testing
