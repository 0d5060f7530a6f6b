// The download's own checks of the image file: reads that fall short (the
// file shrinks under the download), the start block's retries and the 4 GiB
// refusal.
#include <filesystem>

#include "flash/rom_image.h"
#include "native/engine_fixture.h"
#include "native/scripted_port.h"

namespace vk::testing {
namespace {

constexpr uint64_t kBlock = 131072;
constexpr uint64_t kMinimal = kBodyFileOffset;
constexpr double kLowerFactor = 0.99;

class EngineImageFile : public EngineTest {
 protected:
  // Flashes `size` bytes; when the engine writes a line starting with
  // `trigger`, the image is cut to `cutTo` bytes. Returns the page result.
  int flashShrinking(uint64_t size, std::string_view trigger, uint64_t cutTo) {
    startSim();
    state_.imagePath = makeImage(size);
    std::string path = state_.imagePath;
    makeEngine();
    LinkOptions options = linkOptions();
    options.makePort = scriptedPorts(ScriptedPort::watching([=](std::string_view bytes) {
      if (bytes.substr(0, trigger.size()) == trigger) std::filesystem::resize_file(path, cutTo);
    }));
    if (!engine_->openBootloaderLink(options)) return -1;
    int result = engine_->runProgressPage([this] { engine_->runNormalWorker(); });
    engine_->shutdown();
    return result;
  }
};

struct ShortReadCase {
  const char* name;
  uint64_t size;
  uint64_t cutTo;
  const char* text;
  size_t writeRequests;
};

void PrintTo(const ShortReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ShortReads : public EngineImageFile, public ::testing::WithParamInterface<ShortReadCase> {};

TEST_P(ShortReads, EndTheDownloadWithTheirText) {
  const ShortReadCase& c = GetParam();
  EXPECT_EQ(flashShrinking(c.size, "erase ", c.cutTo), kPageWatchdog);
  EXPECT_NE(debugText().find(c.text), std::string::npos) << debugText();
  EXPECT_EQ(linesWith("wdata ").size(), c.writeRequests);
  EXPECT_FALSE(sim_->ranImage());
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ShortReads,
    ::testing::Values(ShortReadCase{"FullBlock", kMinimal + 2 * kBlock, kMinimal + kBlock + 100,
                                    "\n  Read file fial!\n", 1},
                      ShortReadCase{"LastBlockAtTheEnd", kMinimal + kBlock + 1500,
                                    kMinimal + kBlock, "\n Read file fial!\n", 1},
                      ShortReadCase{"LastBlockShort", kMinimal + kBlock + 1500,
                                    kMinimal + kBlock + 700, "\nRead file fial!\n", 1}),
    [](const ::testing::TestParamInfo<ShortReadCase>& info) { return info.param.name; });

// The start block is read again after each 100 ms pause, ten times at most.
// Measured from the body block's write request, which the handheld answered
// before the engine sent the block, its mark (500 ms) and the pass (100 ms).
TEST_F(EngineImageFile, StartBlockReadIsRetriedTenTimes) {
  constexpr uint32_t kMarkAndPassMs = 500 + 100;
  constexpr uint32_t kRetryPausesMs = 9 * 100;
  EXPECT_EQ(flashShrinking(kMinimal + kBlock, "shmsg e 2 \"*\"", kStartBlockFileOffset + 100),
            kPageWatchdog);
  auto request = lineTime("wdata 2c000");
  auto failed = debugTime("\n Read start block fail\n");
  ASSERT_TRUE(request && failed);
  EXPECT_GE(wallMs(*failed - *request),
            wallMs(scaled(kMarkAndPassMs + kRetryPausesMs)) * kLowerFactor);
  EXPECT_TRUE(linesWith("wdata 24000").empty());
}

TEST_F(EngineTest, DownloadRefusesAnImageOfFourGibibytes) {
  constexpr uint64_t kFourGiB = 1ull << 32;
  startSim();
  state_.imagePath = makeImage(kMinimal);
  std::filesystem::resize_file(state_.imagePath, kFourGiB);  // sparse
  makeEngine();
  ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
  EXPECT_EQ(engine_->runProgressPage([this] { engine_->runNormalWorker(); }), kPageWatchdog);
  engine_->shutdown();
  EXPECT_EQ(engine_->download().lastError.get(), "\nImgSize too large\n");
  EXPECT_EQ(linesWith("start NB").size(), 1u);
  EXPECT_TRUE(linesWith("erase").empty());
}

}  // namespace
}  // namespace vk::testing
