#include "flash/reply_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace vk {
namespace {

class ReplyRulesTest : public ::testing::Test {
 protected:
  ReplyRules::Outcome feed(std::string_view bytes) {
    ReplyRules::Outcome outcome = ReplyRules::Outcome::carryOn;
    for (char c : bytes) {
      outcome = rules.pass(static_cast<uint8_t>(c));
      if (outcome == ReplyRules::Outcome::taskZero) break;
    }
    return outcome;
  }

  ProtocolState protocol;
  DownloadContext download;
  int bytesAccepted = 0;
  int downloadsStarted = 0;
  ReplyRules rules{protocol,
                   download,
                   {[this] { ++bytesAccepted; }, [this] { ++downloadsStarted; },
                    [] { return std::string("C:\\rom\\image.nbf"); }}};
};

TEST_F(ReplyRulesTest, IdentityBlockAfterStrayBytesIsJoinedFromItsStart) {
  feed("rbmc Temp.txt 22800 32\r\n:rbmc=\r\n");
  EXPECT_TRUE(protocol.rbmcReplyMode);
  // Two stray characters, then a block whose record holds carriage returns.
  feed("xyJEXSLumo 7150 NBT ENG\r\rrest\rJEXE");
  EXPECT_EQ(protocol.identityReply.get(), "JEXSLumo 7150 NBT ENG\r\rrest\rJEXE");
}

TEST_F(ReplyRulesTest, ZeroBytesAddNothingAndDoNotCountAsReceived) {
  rules.pass(0);
  EXPECT_FALSE(rules.linePending());
  EXPECT_EQ(bytesAccepted, 0);
  rules.pass('a');
  EXPECT_EQ(bytesAccepted, 1);
}

TEST_F(ReplyRulesTest, TaskZeroEndsTheLinkWhateverTheLine) {
  EXPECT_EQ(feed("garbage task 0"), ReplyRules::Outcome::taskZero);
}

TEST_F(ReplyRulesTest, TriggerTextAddsALineFeedOnEveryPassUntilTheLineEnds) {
  feed("00000028");
  rules.pass(ReplyRules::kNoByte);
  rules.pass(ReplyRules::kNoByte);
  EXPECT_EQ(rules.pendingLine(), "00000028\n\n\n");
  feed("\r");
  EXPECT_FALSE(rules.linePending());
}

TEST_F(ReplyRulesTest, SuccessTokenActsOnlyOnWhatIsAwaited) {
  feed("T   \r");
  EXPECT_FALSE(protocol.eraseEvent.isSet());
  EXPECT_FALSE(protocol.notifyEvent.isSet());
  EXPECT_EQ(protocol.eraseState, kEraseNotSent);

  protocol.eraseState = kEraseAwaited;
  feed("T   \r");
  EXPECT_TRUE(protocol.eraseEvent.isSet());
  EXPECT_EQ(protocol.eraseState, kEraseAnswered);

  protocol.blockState = true;
  feed("F   \r");
  EXPECT_FALSE(protocol.notifyEvent.isSet());
  feed("T   \r");
  EXPECT_TRUE(protocol.notifyEvent.isSet());
}

TEST_F(ReplyRulesTest, FailedEraseIsAnsweredWithoutSignal) {
  protocol.eraseState = kEraseAwaited;
  feed("F   \r");
  EXPECT_EQ(protocol.eraseState, kEraseAnswered);
  EXPECT_FALSE(protocol.eraseEvent.isSet());
}

TEST_F(ReplyRulesTest, WritePromptSignalsOnlyWhenAwaited) {
  feed(":wdata=");
  EXPECT_FALSE(protocol.hBeginWriteEvent.isSet());
  feed("\r");
  protocol.wdataPromptPending = true;
  feed(":wdata=");
  EXPECT_TRUE(protocol.hBeginWriteEvent.isSet());
  EXPECT_FALSE(protocol.wdataPromptPending);
  EXPECT_FALSE(rules.linePending());
}

TEST_F(ReplyRulesTest, DownloadParametersAndStartEcho) {
  feed(":A=00000000\r\n:O=00024000\b\r\n:L=1234\r\n:F=rom\r\nstart NB image download\r\n");
  EXPECT_EQ(download.addressText.get(), "00000000");
  EXPECT_EQ(download.offsetText.get(), "00024000");
  EXPECT_EQ(download.lengthText.get(), "1234");
  EXPECT_EQ(download.imagePath.get(), "C:\\rom\\image.nbf");
  EXPECT_TRUE(download.running);
  EXPECT_EQ(downloadsStarted, 1);

  // While the download runs, parameter lines change nothing.
  feed(":A=00001000\r\nstart NB image download\r\n");
  EXPECT_EQ(download.addressText.get(), "00000000");
  EXPECT_EQ(downloadsStarted, 1);
}

// A path is never cut: a cut path would name another file than the one
// whose checksum was verified.
TEST(ReplyRulesPath, FileLineLeavesAnOverlongPathOutWhole) {
  ProtocolState protocol;
  DownloadContext download;
  const std::string fits(DownloadContext::kPathSize - 1, 'p');
  const std::string overlong(DownloadContext::kPathSize, 'p');
  for (const std::string& path : {fits, overlong}) {
    ReplyRules rules(protocol, download, {nullptr, nullptr, [&path] { return path; }});
    download.imagePath.set("earlier");
    for (char c : std::string_view(":F=image.nbf\r")) rules.pass(static_cast<uint8_t>(c));
    EXPECT_EQ(download.imagePath.get(), path == fits ? fits : "") << path.size();
  }
}

TEST_F(ReplyRulesTest, StartTextWithoutCarriageReturnDoesNotStart) {
  feed("start NB image downloadJEXE");
  EXPECT_EQ(downloadsStarted, 0);
}

TEST_F(ReplyRulesTest, PortTestEchoSignals) {
  feed("COM1 Port Test\r\n");
  EXPECT_TRUE(protocol.portTestEvent.isSet());
}

TEST_F(ReplyRulesTest, OverlongTextsStayInsideTheirBuffers) {
  // A line with no terminator fills the pending line and counts as complete.
  std::string flood(5000, 'x');
  feed(flood);
  EXPECT_LT(rules.pendingLine().size(), protocol::kPendingLineSize);

  std::string longAddress = ":A=" + std::string(400, '1') + "\r";
  feed(longAddress);
  EXPECT_EQ(download.addressText.get().size(), DownloadContext::kPathSize - 1);

  // A joined block that never ends stops growing at the reply line's size.
  feed(":rbmc=\r");
  feed("JEXS");
  for (int i = 0; i < 50; ++i) feed(std::string(100, 'd') + "\r");
  EXPECT_LT(rules.replyLine().size(), protocol::kReplyLineSize);
  feed("JEXE");
  EXPECT_LT(protocol.identityReply.get().size(), protocol::kIdentityReplySize);
}

TEST_F(ReplyRulesTest, TriggerTextRuleKeepsTheBound) {
  feed("00000028");
  for (int i = 0; i < 3000; ++i) rules.pass(ReplyRules::kNoByte);
  EXPECT_LT(rules.pendingLine().size(), protocol::kPendingLineSize);
}

// The reader sleeps until the next byte when idlePassMatters() is false, so
// a pass without a byte must then change nothing; and the line feed left
// after an answer's carriage return must let it sleep.
struct IdlePassCase {
  const char* name;
  std::string received;
  bool promptAwaitedLater;  // the write request goes out after the bytes came
  bool idlePassMatters;
};

void PrintTo(const IdlePassCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplyRulesIdlePassTest : public ReplyRulesTest,
                               public ::testing::WithParamInterface<IdlePassCase> {};

TEST_P(ReplyRulesIdlePassTest, IdlePassChangesStateOnlyWhenItMatters) {
  const IdlePassCase& c = GetParam();
  feed(c.received);
  if (c.promptAwaitedLater) protocol.wdataPromptPending = true;
  EXPECT_EQ(rules.idlePassMatters(), c.idlePassMatters);

  std::string pending = rules.pendingLine();
  std::string reply = rules.replyLine();
  rules.pass(ReplyRules::kNoByte);
  bool changed = rules.pendingLine() != pending || rules.replyLine() != reply ||
                 protocol.hBeginWriteEvent.wait(0);
  EXPECT_EQ(changed, c.idlePassMatters);
}

const IdlePassCase kIdlePassCases[] = {
    {"LineFeedAfterAnAnswer", "T   \r\n", false, false},
    {"PartialLine", "erase 000", false, false},
    {"PartialBlock", "JEXSdata", false, false},
    {"LineFeedTrigger", "00000028", false, true},
    {"PromptAwaitedAfterItArrived", ":wdata=", true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplyRulesIdlePassTest, ::testing::ValuesIn(kIdlePassCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk
