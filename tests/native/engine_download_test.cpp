/*
 * Runs whole downloads against the virtual handheld and checks, from the lines it received, how an
 * image lands in flash. Body blocks of 0x20000 bytes go first, from 0x2c000 upward, each followed
 * by a numbered mark. The 0x8000-byte start block goes last, to 0x24000. Other tests pin the exact
 * protocol order, the progress reports, watchdog endings for images with no complete start block,
 * a second download on one engine, and descriptor cleanup.
 */
#include "flash/rom_image.h"
#include "native/engine_fixture.h"
#include "native/flash_image_check.h"

namespace vk::testing {
namespace {

// 147488 bytes before the start block plus the 32768-byte start block itself: 147488 + 32768 =
// 180256.
constexpr uint64_t kMinimal = 180256;
constexpr uint64_t kBlock = 131072;

struct DownloadCase {
  uint64_t size;
  std::vector<std::string> writeRequests;
  std::vector<std::string> marks;
  std::string erase;
};

void PrintTo(const DownloadCase& c, std::ostream* os) {
  *os << c.size << " bytes";
}

class DownloadSizes : public EngineTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadSizes, WritesTheImageByItsLayout) {
  const DownloadCase& c = GetParam();
  startSim();
  std::string image = makeImage(c.size);
  EXPECT_EQ(flash(image), kPageFinished);
  EXPECT_EQ(state_.updateState, kUpdateAcknowledged);
  EXPECT_TRUE(ui_.shown().empty());
  // The handheld may still be taking in the last line.
  EXPECT_TRUE(sim_->waitForLine("task 0", 3000));

  // linesWith keeps the order of receipt, so these comparisons also prove that the start block's
  // request and mark come after every body block.
  EXPECT_EQ(linesWith("wdata "), c.writeRequests);
  EXPECT_EQ(linesWith("shmsg e "), c.marks);
  EXPECT_EQ(linesWith("erase "), std::vector<std::string>{c.erase});
  EXPECT_TRUE(sim_->ranImage());
  expectFlashHoldsImage(sim_->flash(), readFile(image));
  // The identity record below the erased range is untouched.
  std::vector<uint8_t> flash = sim_->flash();
  // 0x22800 is where the preamble's rbmc reads the identity record, 0x1800 below the erase start
  // 0x24000. Its first nine bytes must still read as the model.
  EXPECT_EQ(std::string(flash.begin() + 0x22800, flash.begin() + 0x22800 + 9), "Lumo 7150");
  EXPECT_FALSE(engine_->link().portOpen());
}

const std::string kClear = "shmsg e 2 \"          \"\r";
// Erase length is 0x8000 plus the body bytes. One block gives 0x8000 + 0x20000 = 0x28000. A block
// plus 1500 bytes gives 0x285dc, with the partial block requested as 0x5dc bytes at 0x4c000. Marks
// count from 2 per body block and close with b.
INSTANTIATE_TEST_SUITE_P(
    Engine, DownloadSizes,
    ::testing::Values(
        DownloadCase{kMinimal,
                     {"wdata 24000 8000\r"},
                     {kClear, "shmsg e b \"*\"\r"},
                     "erase 00024000 8000\r\n"},
        DownloadCase{kMinimal + kBlock,
                     {"wdata 2c000 20000\r", "wdata 24000 8000\r"},
                     {kClear, "shmsg e 2 \"*\"\r", "shmsg e b \"*\"\r"},
                     "erase 00024000 28000\r\n"},
        DownloadCase{kMinimal + 2 * kBlock,
                     {"wdata 2c000 20000\r", "wdata 4c000 20000\r", "wdata 24000 8000\r"},
                     {kClear, "shmsg e 2 \"*\"\r", "shmsg e 3 \"*\"\r", "shmsg e b \"*\"\r"},
                     "erase 00024000 48000\r\n"},
        DownloadCase{kMinimal + kBlock + 1500,
                     {"wdata 2c000 20000\r", "wdata 4c000 5dc\r", "wdata 24000 8000\r"},
                     {kClear, "shmsg e 2 \"*\"\r", "shmsg e 3 \"*\"\r", "shmsg e b \"*\"\r"},
                     "erase 00024000 285dc\r\n"}));

TEST_F(EngineTest, FullRunSendsTheProtocolLinesInOrder) {
  startSim();
  std::string image = makeImage(kMinimal);
  ASSERT_EQ(flash(image), kPageFinished);
  std::vector<std::string> expected = {"USB Port Test\r",
                                       "password QRVTOLMEX\r\n",
                                       "ew DC386857\r\n",
                                       "9CAE8BEF\r\n",
                                       ".\r\n",
                                       "set 1 1\r\n",
                                       "set 1 0\r\n",
                                       "set 5 F800\r\n",
                                       "rbmc Temp.txt 22800 32\r",
                                       ":A=00000000\r\n",
                                       ":O=00024000\r\n",
                                       "start NB image download\r",
                                       "erase 00024000 8000\r\n",
                                       kClear,
                                       "wdata 24000 8000\r",
                                       "shmsg e b \"*\"\r",
                                       "task 0\r"};
  EXPECT_EQ(sim_->commandLines(), expected);
  ASSERT_EQ(sim_->blocks().size(), 1u);
  EXPECT_EQ(sim_->blocks()[0].address, 0x24000u);
  EXPECT_EQ(sim_->blocks()[0].length, 0x8000u);
}

TEST_F(EngineTest, ProgressRisesToTheEnd) {
  startSim();
  ASSERT_EQ(flash(makeImage(kMinimal + 2 * kBlock)), kPageFinished);
  // The observer is filled from the worker thread, so its vector is read under its mutex.
  std::lock_guard<std::mutex> lock(observer_.mutex);
  EXPECT_EQ(observer_.percents, (std::vector<int>{55, 100}));
}

// Images without a complete start block: nothing is sent after the preamble
// and the watchdog ends the run.
class TooSmallImages : public EngineTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(TooSmallImages, SendNothingAfterThePreamble) {
  startSim();
  EXPECT_EQ(flash(makeImage(GetParam())), kPageWatchdog);
  EXPECT_TRUE(linesWith("erase").empty());
  EXPECT_TRUE(linesWith("wdata").empty());
  EXPECT_EQ(sim_->commandLines().back(), "start NB image download\r");
  // Both sizes are below kMinimal. Only a size at or under 147488 also reaches the skip-address
  // texts; 160000 lies past it but short of a full start block.
  if (GetParam() <= 147488) {
    EXPECT_NE(debugText().find("\r\n FileSize <= SKIP_ADDRESS!\r\n"), std::string::npos);
    EXPECT_NE(debugText().find("\nImgSize <= SKIP_ADDRESS\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Engine, TooSmallImages, ::testing::Values(147488u, 160000u));

TEST_F(EngineTest, SecondDownloadInOneRunDoesNotErase) {
  startSim();
  std::string image = makeImage(kMinimal);
  state_.imagePath = image;
  makeEngine();
  // One engine serves both runs. Each run clears the stop flag and update state left by the
  // previous one and opens a fresh link. Only the first run erases, though both end with task 0.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    state_.stopRequested = false;
    state_.updateState = kUpdateIdle;
    ASSERT_TRUE(engine_->openBootloaderLink(linkOptions()));
    EXPECT_EQ(engine_->runProgressPage([this] { engine_->runNormalWorker(); }), kPageFinished);
    engine_->link().shutdown();
  }
  engine_->shutdown();
  EXPECT_EQ(linesWith("erase").size(), 1u);
  EXPECT_EQ(linesWith("task 0").size(), 2u);
}

TEST_F(EngineTest, NoThreadOrPortIsLeftAfterARun) {
  startSim();
  std::string image = makeImage(kMinimal);
  // Counted after startSim, so the handheld's descriptors appear in both counts and only the
  // engine's must be released by reset.
  int before = openDescriptors();
  ASSERT_EQ(flash(image), kPageFinished);
  engine_.reset();
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace vk::testing
