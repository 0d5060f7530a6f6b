// The reserved-area check against the virtual handheld: one read when the
// OEM block is where it usually is, the scan otherwise, and the four ends.
#include "native/patch_fixture.h"

namespace vk::testing {
namespace {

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
  // "QQQ" is no code and the line holds none: the read times out and the
  // scan goes on at 0x30000, which is erased.
  shortenTime();
  startPatch(patternConfig("Lumo 7150 WBT ENG", "QQQ"), LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::empty);
  EXPECT_EQ(linesWith("rbmc"),
            (std::vector<std::string>{"rbmc Temp.txt 22800 28\r", "rbmc Temp.txt 3dc00 300\r",
                                      "rbmc Temp.txt 30000 300\r"}));
  EXPECT_TRUE(tool_->patch().oemLanguage.get().empty());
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

TEST_F(PatchSimTest, NothingFoundAfterTheWholeScan) {
  shortenTime();
  sim::SimConfig config = simConfig();
  config.oemLanguage = "";
  config.oem.reservedFill = 'A';
  startPatch(config, LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::notFound);
  std::vector<std::string> reads = linesWith(" 300\r");
  ASSERT_EQ(reads.size(), 88u);
  EXPECT_EQ(reads[0], "rbmc Temp.txt 3dc00 300\r");
  EXPECT_EQ(reads[1], "rbmc Temp.txt 30000 300\r");
  EXPECT_EQ(reads[2], "rbmc Temp.txt 30300 300\r");
  EXPECT_EQ(reads.back(), "rbmc Temp.txt 40200 300\r");
  EXPECT_EQ(logTexts().back(), "Can't find data");
  EXPECT_EQ(sim_->eraseCount(), 0);
}

TEST_F(PatchSimTest, UnusableIdentityRecordCountsAsDifferent) {
  startPatch(patternConfig("Zumo 7150 XBT ENG", "ENG"), LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(false), PatchOutcome::differentOnly);
  EXPECT_TRUE(tool_->identity().languageCode.empty());
  EXPECT_TRUE(tool_->identity().modelId.empty());
}

// The check's pauses from the handheld's side: an unanswered reserved-area
// read is followed by the next one after its 20 s limit. Run at the usual
// scale: the wait is long enough that a loaded machine's delay in noting the
// first line stays within the measure's margin.
TEST_F(PatchSimTest, UnansweredReadWaitsItsLimitBeforeTheNextOffset) {
  startPatch(patternConfig("Lumo 7150 WBT ENG", "QQQ"), LinkKind::usb);
  tool_->checkLanguage(true);
  auto first = lineTime("3dc00 300");
  auto next = lineTime("30000 300");
  ASSERT_TRUE(first && next);
  EXPECT_GE(wallMs(*next - *first), wallMs(scaled(patch::kOemReadLimitMs)) * kPauseLowerFactor);
}

}  // namespace
}  // namespace vk::testing
