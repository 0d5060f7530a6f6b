// The pauses of a full update as the handheld sees them: each line's receive
// time against the line or the moment it must wait for. Pauses run at a time
// scale where they last tens of milliseconds. Where the earlier moment causes
// the later one (the engine cannot send before it), the lower bound is tight;
// between two lines the engine sends one after the other, the handheld may
// see the first one late, so the bound allows a little. Upper bounds are
// generous: they catch a pause that grew, not a slow machine.
#include <chrono>

#include "native/engine_fixture.h"

namespace vk::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPauseTimeScale = 0.1;
constexpr double kCausalFactor = 0.99;
constexpr double kBackToBackFactor = 0.9;
constexpr double kUpperFactor = 2.0;
constexpr auto kUpperSlack = std::chrono::milliseconds(300);
constexpr uint64_t kThreeBlockImage = 180256 + 2 * 131072;

struct PauseCase {
  const char* name;
  const char* from;  // "" for the moment the link was opened
  const char* to;    // "" for the end of the progress page
  uint32_t nominalMs;
  bool causal;
};

// The opener: 2,000 ms, then 500 ms before the attempt, then 2,000 ms before
// the port test. The unlock: 500 ms after "ew DC386857" and after "9CAE8BEF".
// The download: 2,000 ms before the preamble, 3,000 ms before the erase,
// 100 ms before each pass, 500 ms after each mark, 1,000 ms after "task 0".
constexpr PauseCase kPauses[] = {
    {"BeforeThePortTest", "", "USB Port Test", 4500, true},
    {"AfterUnlockLine2", "ew DC386857", "9CAE8BEF", 500, false},
    {"AfterUnlockLine3", "9CAE8BEF", ".\r\n", 500, false},
    {"BeforeThePreamble", "rbmc Temp.txt", ":A=00000000", 2000, true},
    {"BeforeTheErase", "start NB image download", "erase ", 3000, true},
    {"BeforeTheFirstPass", "erase ", "wdata 2c000", 100, true},
    {"AfterTheFirstMark", "wdata 2c000", "wdata 4c000", 500 + 100, true},
    {"AfterTheSecondMark", "wdata 4c000", "wdata 24000", 500 + 100, true},
    {"AfterTaskZero", "task 0", "", 1000, false},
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
    double factor = c.causal ? kCausalFactor : kBackToBackFactor;
    EXPECT_GE(measured, nominal * factor) << "nominal " << c.nominalMs << " ms";
    EXPECT_LE(measured, nominal * kUpperFactor + wallMs(kUpperSlack))
        << "nominal " << c.nominalMs << " ms";
  }
}

}  // namespace
}  // namespace vk::testing
