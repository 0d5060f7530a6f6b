// How the progress page ends when a step of the normal road fails: every
// failure ends the page, whoever ends the link sets the stop flag first, and
// a write that fails is never taken for success.
#include <atomic>
#include <chrono>
#include <thread>

#include "native/engine_fixture.h"
#include "native/scripted_port.h"

namespace vk::testing {
namespace {

constexpr uint64_t kMinimal = 180256;
// A page still showing after this long would never end by itself.
constexpr auto kPageLimit = std::chrono::seconds(10);
constexpr int kPageNeverEnded = 99;

class EngineRoadEnd : public EngineTest {
 protected:
  // Opens the link and runs the normal worker's page. A page that has not
  // ended within kPageLimit is ended with kPageNeverEnded, so that a fault
  // fails the test instead of hanging it. The engine is not shut down.
  int runNormalRoad(LinkOptions options) {
    makeEngine();
    if (!engine_->openBootloaderLink(options)) return -1;
    std::atomic<bool> ended{false};
    std::thread guard([this, &ended] {
      auto deadline = std::chrono::steady_clock::now() + kPageLimit;
      while (!ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!ended) engine_->endProgressPage(kPageNeverEnded);
    });
    int result = engine_->runProgressPage([this] { engine_->runNormalWorker(); });
    ended = true;
    guard.join();
    return result;
  }
};

struct SilentCheckCase {
  const char* name;
  void (*setUp)(WizardState&, const std::string& image);
};

void PrintTo(const SilentCheckCase& c, std::ostream* os) {
  *os << c.name;
}

class ChecksWithoutAPage : public EngineRoadEnd,
                           public ::testing::WithParamInterface<SilentCheckCase> {};

// The identity query kills the watchdog; a check that fails without a page
// must still end the run.
TEST_P(ChecksWithoutAPage, StillEndTheProgressPage) {
  startSim();
  GetParam().setUp(state_, makeImage(kMinimal, "rom.nbf", "GER"));
  EXPECT_EQ(runNormalRoad(linkOptions()), kPageClosed);
  EXPECT_GE(ui_.closeRequests, 1);
  EXPECT_TRUE(ui_.shown().empty());
  EXPECT_TRUE(linesWith("start NB").empty());
  engine_->shutdown();
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ChecksWithoutAPage,
    ::testing::Values(SilentCheckCase{"NoImageChosen",
                                      [](WizardState& s, const std::string&) { s.imagePath = ""; }},
                      SilentCheckCase{"RememberedImageOfAnotherLanguage",
                                      [](WizardState& s, const std::string& image) {
                                        s.imagePath = image;
                                        s.rememberedImage = true;
                                      }}),
    [](const ::testing::TestParamInfo<SilentCheckCase>& info) { return info.param.name; });

TEST_F(EngineRoadEnd, ImageThatCannotBeOpenedAtTheStartSetsTheStopFlag) {
  startSim();
  state_.imagePath = (dir_ / "gone.nbf").string();
  makeEngine();
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  EXPECT_EQ(engine_->runProgressPage([this] { engine_->startImageDownload(); }), kPageClosed);
  EXPECT_EQ(ui_.shown(), std::vector<ErrorPage>{ErrorPage::cannotOpenImage});
  EXPECT_TRUE(state_.stopRequested);
  EXPECT_FALSE(engine_->link().portOpen());
  // Later sends are refused as after a stop, not tried on a closed port.
  EXPECT_FALSE(engine_->link().sendCommand("shmsg e 2 \"*\"\r"));
  EXPECT_EQ(debugText().find("Write file Error"), std::string::npos);
  EXPECT_NE(debugText().find("\nReady write file but disconnect\n"), std::string::npos);
  EXPECT_TRUE(linesWith(":A=").empty());
}

TEST_F(EngineRoadEnd, ImageThatCannotBeOpenedByTheDownloadSetsTheStopFlag) {
  sim::SimConfig config = simConfig();
  config.faults.omitFileLine = true;
  startSim(config);
  state_.imagePath = makeImage(kMinimal);
  makeEngine();
  engine_->download().imagePath.set((dir_ / "gone.nbf").string());
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  EXPECT_EQ(engine_->runProgressPage([this] { engine_->runNormalWorker(); }), kPageClosed);
  EXPECT_EQ(ui_.shown(), std::vector<ErrorPage>{ErrorPage::cannotOpenImage});
  EXPECT_TRUE(state_.stopRequested);
  EXPECT_TRUE(linesWith("erase").empty());
  engine_->shutdown();
  EXPECT_EQ(debugText().find("Write file Error"), std::string::npos);
}

TEST_F(EngineRoadEnd, FailedTaskZeroWriteIsAFailedDownload) {
  startSim();
  state_.imagePath = makeImage(kMinimal);
  LinkOptions options = linkOptions();
  options.makePort = scriptedPorts(
      ScriptedPort::failing([](std::string_view bytes) { return bytes == "task 0\r"; }));
  EXPECT_EQ(runNormalRoad(options), kPageWatchdog);
  EXPECT_EQ(state_.updateState, kUpdateDownloading);
  EXPECT_FALSE(sim_->ranImage());
  EXPECT_EQ(sim_->blocks().size(), 1u);
  engine_->shutdown();
}

TEST_F(EngineRoadEnd, FailedPreambleWriteHidesThePageAndShowsTheUpdateError) {
  startSim();
  state_.imagePath = makeImage(kMinimal);
  LinkOptions options = linkOptions();
  options.makePort = scriptedPorts(ScriptedPort::failing(
      [](std::string_view bytes) { return bytes == "start NB image download\r"; }));
  EXPECT_EQ(runNormalRoad(options), kPageClosed);
  EXPECT_EQ(ui_.hideRequests, 1);
  EXPECT_EQ(ui_.shown(), std::vector<ErrorPage>{ErrorPage::updateFailed});
  EXPECT_GE(ui_.closeRequests, 1);
  EXPECT_NE(state_.updateState, kUpdateAcknowledged);
  engine_->shutdown();
  EXPECT_TRUE(linesWith("erase").empty());
}

}  // namespace
}  // namespace vk::testing
