// The virtual handheld's injected faults, each driven over a real pty.
#include <ostream>
#include <string>
#include <vector>

#include "native/sim_fixture.h"

namespace vk::sim::testing {
namespace {

const std::string kStray("\0~\0\x7f\0", 5);
const std::string kRecord = "Lumo 7150 NBT ENG";

template <typename Set>
Faults withFaults(Set set) {
  Faults faults;
  set(faults);
  return faults;
}

struct ReplyCase {
  const char* name;
  Faults faults;
  std::string sent;
  std::string reply;  // everything the client receives, exactly
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
  *out << c.name;
}

class SimReplyFaultTest : public SimTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(SimReplyFaultTest, RepliesExactly) {
  const ReplyCase& c = GetParam();
  SimConfig config = smallConfig();
  config.requireUnlock = false;
  config.faults = c.faults;
  startSim(config);
  ASSERT_TRUE(client_->send(c.sent));
  client_->readAtLeast(c.reply.size(), kReplyMs);
  client_->drain(kQuietMs);
  EXPECT_EQ(client_->received(), c.reply);
  EXPECT_TRUE(sim_->waitForLine(c.sent, kReplyMs));
  EXPECT_EQ(sim_->bytesReceived(), c.sent.size());
  EXPECT_EQ(sim_->bytesSent(), c.reply.size());
}

const ReplyCase kReplyCases[] = {
    {"FileLineBeforeDownloadEcho",
     {},
     "start NB image download\r",
     ":F=image.nbf\r\nstart NB image download\r\n"},
    {"OmitFileLine", withFaults([](Faults& f) { f.omitFileLine = true; }),
     "start NB image download\r", "start NB image download\r\n"},
    {"IgnorePortTest", withFaults([](Faults& f) { f.ignorePortTest = true; }), "USB Port Test\r",
     ""},
    {"FailErase", withFaults([](Faults& f) { f.failErase = true; }), "erase 00024000 1000\r\n",
     "erase 00024000 1000\r\nF   \r\n"},
    {"LongLineAfterPortTest", withFaults([](Faults& f) { f.longLineBytes = 5000; }),
     "COM1 Port Test\r", "COM1 Port Test\r\n" + std::string(5000, 'x')},
    {"StrayBytesBeforeEveryAnswer", withFaults([](Faults& f) { f.strayBytes = true; }),
     "rbmc Temp.txt 22800 11\r",
     kStray + "rbmc Temp.txt 22800 11\r\n" + kStray + ":rbmc=\r\n" + kStray + "JEXS" + kRecord +
         "JEXE"},
    // The read faults break the data in its middle: "Lumo 715" | "0 NBT ENG".
    {"ReadNoiseAmongData", withFaults([](Faults& f) { f.readFault = ReadFault::noise; }),
     "rbmc Temp.txt 22800 11\r",
     "rbmc Temp.txt 22800 11\r\n:rbmc=\r\nJEXSLumo 715~\x7f"
     "0 NBT ENGJEXE"},
    {"ReadZeroByteAmongData", withFaults([](Faults& f) { f.readFault = ReadFault::zeroByte; }),
     "rbmc Temp.txt 22800 11\r",
     "rbmc Temp.txt 22800 11\r\n:rbmc=\r\nJEXSLumo 715" + std::string(1, '\0') + "0 NBT ENGJEXE"},
    {"ReadSilenceAfterHalfTheData", withFaults([](Faults& f) { f.readFault = ReadFault::silence; }),
     "rbmc Temp.txt 22800 11\r", "rbmc Temp.txt 22800 11\r\n:rbmc=\r\nJEXSLumo 715"},
    {"ReadFaultOnlyFromItsReply", withFaults([](Faults& f) {
       f.readFault = ReadFault::noise;
       f.readFaultFrom = 1;
     }),
     "rbmc Temp.txt 22800 11\r", "rbmc Temp.txt 22800 11\r\n:rbmc=\r\nJEXS" + kRecord + "JEXE"},
};

INSTANTIATE_TEST_SUITE_P(Faults, SimReplyFaultTest, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SimBlockFaultTest : public SimTest {
 protected:
  void startWith(Faults faults) {
    SimConfig config = smallConfig();
    config.requireUnlock = false;
    config.faults = faults;
    startSim(config);
  }
  // Announces and sends block `index` of four bytes at 0x30000 + 4 * index;
  // returns the answer line (or what came within `answerMs`).
  std::string sendBlock(int index, int answerMs = kReplyMs) {
    char command[32];
    std::snprintf(command, sizeof command, "wdata %x 4\r", 0x30000 + 4 * index);
    if (!exchange(command, ":wdata=\r\n")) return "no prompt";
    client_->clear();
    client_->send("JEXS" + std::string(4, static_cast<char>('a' + index)) + "JEXE");
    client_->readUntil("\r\n", answerMs);
    return client_->received();
  }
};

TEST_F(SimBlockFaultTest, FailBlockRefusesOnlyThatBlock) {
  startWith(withFaults([](Faults& f) { f.failBlock = 1; }));
  EXPECT_EQ(sendBlock(0), "T   \r\n");
  EXPECT_EQ(sendBlock(1), "F   \r\n");
  EXPECT_EQ(sendBlock(2), "T   \r\n");
  std::vector<BlockRecord> blocks = sim_->blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].address, 0x30000u);
  EXPECT_EQ(blocks[1].address, 0x30008u);
  std::vector<uint8_t> flash = sim_->flashBytes(0x30000, 12);
  EXPECT_EQ(std::string(flash.begin(), flash.end()),
            "aaaa\xff\xff\xff\xff"
            "cccc");
  EXPECT_EQ(sim_->blockArrivals(), 3);
}

TEST_F(SimBlockFaultTest, SilentAfterBlockAnswersNothingMoreButStillListens) {
  startWith(withFaults([](Faults& f) { f.silentAfterBlock = 1; }));
  EXPECT_EQ(sendBlock(0), "T   \r\n");
  EXPECT_EQ(sendBlock(1, kQuietMs), "");
  client_->clear();
  ASSERT_TRUE(client_->send("COM1 Port Test\r"));
  client_->drain(kQuietMs);
  EXPECT_EQ(client_->received(), "");
  EXPECT_TRUE(sim_->waitForLine("COM1 Port Test\r", kReplyMs));
  EXPECT_EQ(sim_->blocks().size(), 1u);
}

TEST_F(SimBlockFaultTest, CorruptWrittenByteFlipsOnlyThatByteAndStillAnswersT) {
  startWith(withFaults([](Faults& f) { f.corruptWrittenAt = 0x30005; }));
  EXPECT_EQ(sendBlock(0), "T   \r\n");
  EXPECT_EQ(sendBlock(1), "T   \r\n");
  std::vector<uint8_t> flash = sim_->flashBytes(0x30000, 8);
  EXPECT_EQ(std::string(flash.begin(), flash.end()),
            std::string("aaaab") + char('b' ^ 0xFF) + "bb");
}

// Each read fault applies to the replies it names and not to the others.
TEST_F(SimBlockFaultTest, ReadFaultRepliesCountFromTheirFirst) {
  startWith(withFaults([](Faults& f) {
    f.readFault = ReadFault::silence;
    f.readFaultFrom = 1;
    f.readFaultReplies = 2;
  }));
  const std::string whole = "rbmc Temp.txt 22800 11\r\n:rbmc=\r\nJEXS" + kRecord + "JEXE";
  const std::string cut = "rbmc Temp.txt 22800 11\r\n:rbmc=\r\nJEXSLumo 715";
  const std::string expected[] = {whole, cut, cut, whole};
  for (const std::string& reply : expected) {
    client_->clear();
    ASSERT_TRUE(client_->send("rbmc Temp.txt 22800 11\r"));
    client_->readAtLeast(reply.size(), kReplyMs);
    client_->drain(kQuietMs);
    EXPECT_EQ(client_->received(), reply);
  }
}

TEST_F(SimBlockFaultTest, ReadDropHangsUpAfterHalfTheData) {
  startWith(withFaults([](Faults& f) { f.readFault = ReadFault::dropLink; }));
  client_->send("rbmc Temp.txt 22800 11\r");
  client_->drain(kReplyMs);
  EXPECT_TRUE(sim_->hungUp());
  EXPECT_TRUE(client_->hungUp());
  // What the pseudo-terminal had not passed on when it hung up is gone; the
  // block's end never comes.
  const std::string full = "rbmc Temp.txt 22800 11\r\n:rbmc=\r\nJEXSLumo 715";
  EXPECT_EQ(full.substr(0, client_->received().size()), client_->received());
}

TEST_F(SimBlockFaultTest, DropAfterBytesHangsUpTheLink) {
  const std::string portTest = "COM1 Port Test\r";
  const int64_t dropAfter = static_cast<int64_t>(portTest.size()) + 5;
  startWith(withFaults([=](Faults& f) { f.dropAfterBytes = dropAfter; }));
  ASSERT_TRUE(exchange(portTest, "COM1 Port Test\r\n"));
  client_->clear();
  client_->send("password QRVTOLMEX\r\n");
  client_->drain(kReplyMs);
  EXPECT_TRUE(client_->hungUp());
  EXPECT_TRUE(sim_->hungUp());
  EXPECT_EQ(sim_->bytesReceived(), static_cast<uint64_t>(dropAfter));
  EXPECT_EQ(client_->received(), "");
}

}  // namespace
}  // namespace vk::sim::testing
