// The reserved-area check against the virtual handheld: one read when the
// OEM block is where it usually is, the scan otherwise, and the four ends.
#include "native/patch_fixture.h"

namespace vk::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The reserved-area read's limit, written out so that a changed constant
// fails the tests instead of moving them along.
constexpr uint32_t kReadLimitNominalMs = 20000;
constexpr double kPauseUpperFactor = 1.25;
constexpr double kPauseUpperSlackMs = 300;
// The slow link's reply takes longer than this (nominal).
constexpr uint32_t kSlowReplyAtLeastMs = 5000;

double readLimitMs() {
  return wallMs(scaled(kReadLimitNominalMs));
}

TEST_F(PatchSimTest, SameLanguageIsDecidedByOneReadAndWritesNothing) {
  startPatch(patternConfig("Lumo 7150 WBT ENG", "ENG"), LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::same);
  EXPECT_EQ(linesWith("rbmc"),
            (std::vector<std::string>{"rbmc Temp.txt 22800 28\r", "rbmc Temp.txt 3dc00 300\r"}));
  EXPECT_EQ(tool_->identity().languageCode, "ENG");
  EXPECT_EQ(tool_->identity().modelId, "Lumo 7150");
  EXPECT_EQ(tool_->identity().bootloaderKind, "WBT");
  EXPECT_EQ(sim_->eraseCount(), 0);
  EXPECT_EQ(logTexts(), (std::vector<std::string>{"Begin checking...", "Same..."}));
}

TEST_F(PatchSimTest, ErasedFirstReplyIsEmptyAndWritesNothing) {
  startPatch(patternConfig("Lumo 7150 WBT ENG", ""), LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::empty);
  EXPECT_EQ(linesWith("rbmc").size(), 2u);
  EXPECT_EQ(sim_->eraseCount(), 0);
  EXPECT_EQ(logTexts(), (std::vector<std::string>{"Begin checking...", "Empty..."}));
}

TEST_F(PatchSimTest, MarkerWithoutAnyCodeMovesTheScanOn) {
  // "QQQ" is no code and the line holds none: the read ends with its reply
  // (zero bytes among its counted data) and the scan goes on at 0x30000,
  // which is erased.
  startPatch(patternConfig("Lumo 7150 WBT ENG", "QQQ"), LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::empty);
  EXPECT_EQ(linesWith("rbmc"),
            (std::vector<std::string>{"rbmc Temp.txt 22800 28\r", "rbmc Temp.txt 3dc00 300\r",
                                      "rbmc Temp.txt 30000 300\r"}));
  EXPECT_TRUE(tool_->patch().oemLanguage.get().empty());
  auto first = lineTime("3dc00 300");
  auto next = lineTime("30000 300");
  ASSERT_TRUE(first && next);
  EXPECT_LT(wallMs(*next - *first), readLimitMs() / 2);
}

TEST_F(PatchSimTest, GarbageAroundTheMarkerStillYieldsTheCodeInTheLine) {
  sim::SimConfig config = simConfig();
  config.identityRecord = "Lumo 7150 WBT ENG";
  config.oemLanguage = "QQQ";
  config.oem.before = "~~";
  config.oem.after = "--ITA--";
  startPatch(config, LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(false), PatchOutcome::differentOnly);
  EXPECT_EQ(tool_->patch().oemLanguage.get(), "ITA");
  EXPECT_EQ(tool_->patch().identityText.get(), "Lumo 7150 WBT ITA");
  EXPECT_EQ(sim_->eraseCount(), 0);
}

// Every reply comes whole and undecided: each read ends with its reply, so
// the 88 reads take far less than 88 limits.
TEST_F(PatchSimTest, NothingFoundAfterTheWholeScanEachReadEndingWithItsReply) {
  sim::SimConfig config = simConfig();
  config.oemLanguage = "";
  config.oem.reservedFill = 'A';
  startPatch(config, LinkKind::usb);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::notFound);
  double took = wallMs(Clock::now() - start);
  std::vector<std::string> reads = linesWith(" 300\r");
  ASSERT_EQ(reads.size(), 88u);
  EXPECT_EQ(reads[0], "rbmc Temp.txt 3dc00 300\r");
  EXPECT_EQ(reads[1], "rbmc Temp.txt 30000 300\r");
  EXPECT_EQ(reads[2], "rbmc Temp.txt 30300 300\r");
  EXPECT_EQ(reads.back(), "rbmc Temp.txt 40200 300\r");
  EXPECT_EQ(logTexts().back(), "Can't find data");
  EXPECT_EQ(sim_->eraseCount(), 0);
  EXPECT_LT(took, 88 * readLimitMs() / 8);
}

// An OEM block past the usual place: the reads before it end with their
// replies, so it is found in less time than those reads' limits.
TEST_F(PatchSimTest, OemBlockFurtherOnIsReachedWithoutWaitingOutTheReadsBeforeIt) {
  sim::SimConfig config = simConfig();
  config.identityRecord = "Lumo 7150 WBT ENG";
  config.oemLanguage = "GER";
  config.oem.address = 0x30600;
  config.oem.reservedFill = 'A';
  startPatch(config, LinkKind::usb);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(tool_->checkLanguage(false), PatchOutcome::differentOnly);
  double took = wallMs(Clock::now() - start);
  EXPECT_EQ(linesWith(" 300\r"),
            (std::vector<std::string>{"rbmc Temp.txt 3dc00 300\r", "rbmc Temp.txt 30000 300\r",
                                      "rbmc Temp.txt 30300 300\r", "rbmc Temp.txt 30600 300\r"}));
  EXPECT_EQ(tool_->patch().identityText.get(), "Lumo 7150 WBT GER");
  EXPECT_EQ(logTexts().back(), "different...");
  EXPECT_EQ(sim_->eraseCount(), 0);
  // Three undecided reads: three limits if each were waited out.
  EXPECT_LT(took, 2 * readLimitMs());
}

TEST_F(PatchSimTest, UnusableIdentityRecordCountsAsDifferent) {
  startPatch(patternConfig("Zumo 7150 XBT ENG", "ENG"), LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(false), PatchOutcome::differentOnly);
  EXPECT_TRUE(tool_->identity().languageCode.empty());
  EXPECT_TRUE(tool_->identity().modelId.empty());
}

// The limit for a reply that does not come, from the handheld's side: a read
// whose reply breaks off is followed by the next one after 20 s. Run at the
// usual scale: the wait is long enough that a loaded machine's delay in
// noting the first line stays within the measure's margin.
TEST_F(PatchSimTest, ReadWhoseReplyBreaksOffWaitsItsLimitBeforeTheNextOffset) {
  sim::SimConfig config = patternConfig("Lumo 7150 WBT ENG", "");
  config.faults.cutReadLine = "3dc00 300";
  config.faults.cutReadKeep = 0x100;
  startPatch(config, LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::empty);
  auto first = lineTime("3dc00 300");
  auto next = lineTime("30000 300");
  ASSERT_TRUE(first && next);
  EXPECT_GE(wallMs(*next - *first), readLimitMs() * kPauseLowerFactor);
  EXPECT_LE(wallMs(*next - *first), readLimitMs() * kPauseUpperFactor + kPauseUpperSlackMs);
}

// A reply that takes several seconds on a slow link (the hook decides on its
// last line) is waited for: one read, no second offset asked for.
TEST_F(PatchSimTest, SlowReplyWithinTheLimitIsFoundByItsOwnRead) {
  sim::SimConfig config = patternConfig("Lumo 7150 WBT ENG", "ENG");
  // About 830 bytes of request and reply: about 7 s nominal.
  config.bytesPerSecond = 120;
  startPatch(config, LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::same);
  EXPECT_EQ(linesWith(" 300\r"), std::vector<std::string>{"rbmc Temp.txt 3dc00 300\r"});
  auto request = lineTime("3dc00 300");
  ASSERT_TRUE(request);
  EXPECT_GT(wallMs(Clock::now() - *request), wallMs(scaled(kSlowReplyAtLeastMs)));
}

}  // namespace
}  // namespace vk::testing
