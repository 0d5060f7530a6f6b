// An image path longer than the suite's path bound opens on Linux, but the
// download must never open another file than the one that was checked: with
// or without the handheld's ":F=" line the path is refused whole.
#include <filesystem>

#include "native/engine_fixture.h"

namespace vk::testing {
namespace {

constexpr uint64_t kMinimal = 180256;
constexpr size_t kDirNameChars = 100;

class OverlongImagePath : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  // A valid image whose full path is longer than kMaxPath - 1 characters.
  std::string makeDeepImage() {
    std::filesystem::path deep = dir_;
    while (deep.string().size() < kMaxPath) deep /= std::string(kDirNameChars, 'd');
    std::filesystem::create_directories(deep);
    std::string path = makeImage(kMinimal, "rom.nbf");
    std::string target = (deep / "rom.nbf").string();
    std::filesystem::rename(path, target);
    return target;
  }
};

TEST_P(OverlongImagePath, IsRefusedOnBothRoads) {
  sim::SimConfig config = simConfig();
  config.faults.omitFileLine = !GetParam();
  startSim(config);
  std::string image = makeDeepImage();
  ASSERT_GE(image.size(), kMaxPath);
  state_.imagePath = image;  // as if it had entered unchecked
  makeEngine();
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  EXPECT_EQ(engine_->runProgressPage([this] { engine_->runNormalWorker(); }), kPageClosed);
  engine_->shutdown();
  EXPECT_EQ(ui_.shown(), std::vector<ErrorPage>{ErrorPage::cannotOpenImage});
  EXPECT_TRUE(linesWith("erase").empty());
  EXPECT_TRUE(sim_->blocks().empty());
}

INSTANTIATE_TEST_SUITE_P(Engine, OverlongImagePath, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithFileLine" : "WithoutFileLine";
                         });

}  // namespace
}  // namespace vk::testing
