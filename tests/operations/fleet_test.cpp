// Several virtual handhelds, each on its own pseudo-terminal, written at
// once by one fleet run: every handheld with its own engine, link and resume
// record, a failure or a stop of one never reaching into another.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "flash/image_builder.h"
#include "flash/image_header_file.h"
#include "native/engine_fixture.h"
#include "native/flash_image_check.h"
#include "operations/fleet_run.h"
#include "operations/resume_record.h"
#include "platform/clock.h"
#include "sim/device_sim.h"

namespace vk::testing {
namespace {

constexpr size_t kHandhelds = 4;
// The start block and three blocks of 128 KiB.
constexpr uint64_t kImageBytes = 180256 + 3 * 131072;
// Several handhelds and their engines share the machine's cores: the
// nominal times run this many times slower than in the other engine tests.
constexpr double kSharedCores = 4;
// The blocks the image writes, the start block last.
constexpr size_t kImageBlocks = 4;
// The link's nominal rate: about a second of wall time per image at the
// tests' scale, so a stop lands in the middle of the blocks.
constexpr double kNominalBytesPerSecond = 11520;
constexpr auto kWaitLimit = std::chrono::seconds(60);

// What the fleet reported, for the checks on its reports.
class CountingFleetObserver : public FleetObserver {
 public:
  void handheldChanged(size_t index, const HandheldStatus& status) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status.phase == HandheldPhase::write) writing.insert(index);
    if (status.sent > 0) sentSome.insert(index);
  }
  void handheldEnded(size_t index, const HandheldOutcome&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ended.push_back(index);
  }
  std::set<size_t> writing, sentSome;
  std::vector<size_t> ended;

 private:
  std::mutex mutex_;
};

class Fleet : public ::testing::Test {
 protected:
  void SetUp() override {
    setTimeScale(engineTimeScale() * kSharedCores);
    dir_ = std::filesystem::temp_directory_path() /
           ("vk-fleet-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    image_.path = (dir_ / "rom.nbf").string();
    ImageRecipe recipe;
    recipe.totalSize = kImageBytes;
    ASSERT_EQ(buildImage(image_.path, recipe), BuildStatus::ok);
    image_.sizeBytes = kImageBytes;
    ASSERT_EQ(readHeaderFromFile(image_.path, &image_.header), HeaderReadStatus::ok);
  }
  void TearDown() override {
    sims_.clear();
    std::filesystem::remove_all(dir_);
  }

  // `faulty` (when below kHandhelds) gets `faults`.
  void startSims(size_t faulty = kHandhelds, sim::Faults faults = {}) {
    for (size_t index = 0; index < kHandhelds; ++index) {
      sim::SimConfig config;
      config.flashBytes = 4u << 20;
      config.bytesPerSecond = kNominalBytesPerSecond;
      if (index == faulty) config.faults = faults;
      sims_.push_back(std::make_unique<sim::DeviceSim>(std::move(config)));
      ASSERT_TRUE(sims_.back()->start());
    }
  }

  std::vector<LinkOptions> links() const {
    std::vector<LinkOptions> links;
    for (const auto& sim : sims_) {
      LinkOptions options;
      options.ports = {{sim->portPath(), LinkKind::usb}};
      links.push_back(options);
    }
    return links;
  }

  std::string settingsPath() const { return (dir_ / "settings").string(); }
  ResumeStoreFor stores() const {
    std::string settings = settingsPath();
    return
        [settings](const std::string& port) { return makeHandheldSettingsStore(port, settings); };
  }
  RememberedImage recordOf(size_t index) const {
    auto store = makeHandheldSettingsStore(sims_[index]->portPath(), settingsPath());
    return rememberedImage(store.get());
  }

  void expectWritten(size_t index) {
    SCOPED_TRACE("handheld " + std::to_string(index));
    EXPECT_TRUE(sims_[index]->ranImage());
    expectFlashHoldsImage(sims_[index]->flash(), readFile(image_.path));
    EXPECT_EQ(recordOf(index).found, RememberedImage::Found::nothing);
  }

  // Every block the handheld was told of arrived whole.
  void expectNoBlockCutOff(size_t index) const {
    int announced = 0;
    for (const std::string& line : sims_[index]->commandLines()) {
      if (line.rfind("wdata", 0) == 0) ++announced;
    }
    EXPECT_EQ(sims_[index]->blockArrivals(), announced) << "handheld " << index;
  }

  std::filesystem::path dir_;
  FleetImage image_;
  std::vector<std::unique_ptr<sim::DeviceSim>> sims_;
  CountingFleetObserver observer_;
};

TEST_F(Fleet, FourHandheldsAreWrittenByteForByte) {
  startSims();
  FleetRun fleet(image_, links(), observer_, stores());
  std::vector<HandheldOutcome> outcomes = fleet.run();
  ASSERT_EQ(outcomes.size(), kHandhelds);
  for (size_t index = 0; index < kHandhelds; ++index) {
    EXPECT_EQ(outcomes[index].result, RunResult::written) << outcomes[index].detail;
    EXPECT_EQ(fleet.handheld(index).status().identity, "Zq Lumo q7150 (ENG)");
    expectWritten(index);
  }
  EXPECT_EQ(observer_.writing.size(), kHandhelds);
  EXPECT_EQ(observer_.ended.size(), kHandhelds);
  // The single handheld's record, which the wizard reads, is not touched.
  EXPECT_FALSE(std::filesystem::exists(settingsPath()));
}

TEST_F(Fleet, OneHandheldRefusingABlockFailsAloneWhileTheOthersFinish) {
  constexpr size_t kRefusing = 1;
  sim::Faults faults;
  faults.failBlock = 2;
  startSims(kRefusing, faults);
  FleetRun fleet(image_, links(), observer_, stores());
  std::vector<HandheldOutcome> outcomes = fleet.run();

  const HandheldOutcome& refused = outcomes[kRefusing];
  EXPECT_EQ(refused.result, RunResult::failed);
  EXPECT_EQ(refused.error, ErrorPage::updateFailed);
  EXPECT_NE(refused.detail.find("the handheld refused the data block"), std::string::npos)
      << refused.detail;
  EXPECT_TRUE(refused.flashTouched);
  EXPECT_FALSE(sims_[kRefusing]->ranImage());
  // Two blocks written, the refused one and none after it.
  EXPECT_EQ(sims_[kRefusing]->blocks().size(), 2u);
  // Its record stays for `flash --resume` on its port.
  RememberedImage record = recordOf(kRefusing);
  EXPECT_EQ(record.found, RememberedImage::Found::image);
  EXPECT_EQ(record.path, image_.path);
  for (size_t index = 0; index < kHandhelds; ++index) {
    if (index == kRefusing) continue;
    EXPECT_EQ(outcomes[index].result, RunResult::written) << outcomes[index].detail;
    expectWritten(index);
  }
}

TEST_F(Fleet, AStopLeavesEveryHandheldResumableAndASecondRunFinishesThem) {
  startSims();
  std::vector<HandheldOutcome> outcomes;
  {
    FleetRun fleet(image_, links(), observer_, stores());
    std::thread runner([&] { outcomes = fleet.run(); });
    // Every handheld has a block written before the stop.
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    auto allWriting = [this] {
      for (const auto& sim : sims_) {
        if (sim->blocks().empty()) return false;
      }
      return true;
    };
    while (!allWriting() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fleet.requestStop();
    runner.join();
  }
  ASSERT_EQ(outcomes.size(), kHandhelds);
  for (size_t index = 0; index < kHandhelds; ++index) {
    SCOPED_TRACE("handheld " + std::to_string(index));
    EXPECT_EQ(outcomes[index].result, RunResult::interrupted) << outcomes[index].detail;
    EXPECT_TRUE(outcomes[index].flashTouched);
    EXPECT_FALSE(sims_[index]->ranImage());
    EXPECT_LT(sims_[index]->blocks().size(), kImageBlocks);
    expectNoBlockCutOff(index);
    RememberedImage record = recordOf(index);
    EXPECT_EQ(record.found, RememberedImage::Found::image);
    EXPECT_EQ(record.path, image_.path);
  }

  // The bootloaders wait for a command: the same handhelds take the image.
  FleetRun again(image_, links(), observer_, stores());
  for (const HandheldOutcome& outcome : again.run()) {
    EXPECT_EQ(outcome.result, RunResult::written) << outcome.detail;
  }
  for (size_t index = 0; index < kHandhelds; ++index) expectWritten(index);
}

// A stop before any link is up writes nothing and leaves no record behind.
TEST_F(Fleet, AStopBeforeTheLinksWritesNothing) {
  startSims();
  FleetRun fleet(image_, links(), observer_, stores());
  fleet.requestStop();
  for (const HandheldOutcome& outcome : fleet.run()) {
    EXPECT_EQ(outcome.result, RunResult::interrupted);
    EXPECT_FALSE(outcome.flashTouched);
  }
  for (size_t index = 0; index < kHandhelds; ++index) {
    EXPECT_EQ(sims_[index]->eraseCount(), 0);
    EXPECT_EQ(recordOf(index).found, RememberedImage::Found::nothing);
  }
}

}  // namespace
}  // namespace vk::testing
