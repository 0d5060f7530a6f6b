// The counted block reply: whole only when framed and counted as announced.
#include "flash/block_receiver.h"

#include <gtest/gtest.h>

#include <string>

namespace vk {
namespace {

using State = BlockReceiver::State;

// Fed one byte at a time, as a reader that takes single bytes would.
State feedByBytes(BlockReceiver& receiver, const std::string& bytes) {
  for (char c : bytes) {
    uint8_t byte = static_cast<uint8_t>(c);
    receiver.feed(&byte, 1);
  }
  return receiver.state();
}

const std::string kData("ab\0JEXEcd", 9);  // a zero byte and the end token are data too
const std::string kHeader = "rbmc Temp.txt 20000 9\r\n:rbmc=\r\n";

TEST(BlockReceiver, FramesAndCounts) {
  const struct {
    const char* name;
    std::string bytes;
    State state;
  } cases[] = {
      {"whole", kHeader + "JEXS" + kData + "JEXE", State::whole},
      {"noise before the mark",
       kHeader + "~\x7fJEX" + std::string(1, '\0') + "JEXS" + kData + "JEXE", State::whole},
      {"no header yet", "JEXS" + kData + "JEXE", State::header},
      {"short block", kHeader + "JEXS" + kData.substr(1) + "JEXE\r\n", State::bad},
      {"short block, nothing after", kHeader + "JEXS" + kData.substr(1) + "JEXE", State::endToken},
      {"long block", kHeader + "JEXS" + kData + "xJEXE", State::bad},
      {"wrong end token", kHeader + "JEXS" + kData + "JEXF", State::bad},
      {"end token cut off", kHeader + "JEXS" + kData + "JEX", State::endToken},
      {"data cut off", kHeader + "JEXS" + kData.substr(0, 4), State::data},
      {"refused", "rbmc Temp.txt 20000 9\r\nF   \r\n", State::refused},
  };
  for (const auto& c : cases) {
    BlockReceiver receiver(static_cast<uint32_t>(kData.size()));
    EXPECT_EQ(feedByBytes(receiver, c.bytes), c.state) << c.name;
    if (c.state == State::whole) {
      EXPECT_EQ(std::string(receiver.data().begin(), receiver.data().end()), kData) << c.name;
    }
  }
}

TEST(BlockReceiver, TakesDataInBulkAndLeavesWhatFollows) {
  BlockReceiver receiver(static_cast<uint32_t>(kData.size()));
  const std::string after = "\r\nnext line\r\n";
  std::string bytes = kHeader + "JEXS" + kData + "JEXE" + after;
  size_t used = receiver.feed(bytes);
  EXPECT_TRUE(receiver.whole());
  EXPECT_EQ(used, bytes.size() - after.size());
  EXPECT_EQ(receiver.feed(after), 0u);
}

// Reading no more than it allows never takes a byte after the block.
TEST(BlockReceiver, BytesWithinBlockNeverReachPastItsEnd) {
  const std::string after = "next";
  std::string bytes = kHeader + "~JEXS" + kData + "JEXE" + after;
  BlockReceiver receiver(static_cast<uint32_t>(kData.size()));
  size_t at = 0;
  while (!receiver.done()) {
    size_t take = receiver.bytesWithinBlock();
    ASSERT_GT(take, 0u);
    ASSERT_EQ(receiver.feed(std::string_view(bytes).substr(at, take)), take);
    at += take;
  }
  EXPECT_TRUE(receiver.whole());
  EXPECT_EQ(bytes.substr(at), after);
  EXPECT_EQ(receiver.bytesWithinBlock(), 0u);
}

TEST(BlockReceiver, ResetStartsAFreshBlock) {
  BlockReceiver receiver(4);
  receiver.feed(kHeader + "JEXSabcdJEXF");
  ASSERT_EQ(receiver.state(), State::bad);
  receiver.reset(2);
  receiver.feed(":rbmc=\r\nJEXSxyJEXE");
  EXPECT_TRUE(receiver.whole());
  EXPECT_EQ(std::string(receiver.data().begin(), receiver.data().end()), "xy");
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// Given its request, a receiver passes over a whole earlier reply (another
// request's echo, header and block) and takes its own.
TEST(BlockReceiver, CountsOnlyTheReplyAfterItsOwnEcho) {
  const std::string request = "rbmc Temp.txt 24200 4\r";
  const std::string late = "rbmc Temp.txt 24000 4\r\n:rbmc=\r\nJEXSoldsJEXE\r\n";
  const std::string own = "rbmc Temp.txt 24200 4\r\n:rbmc=\r\nJEXSnew!JEXE";
  struct Case {
    const char* name;
    std::string stream;
    State expected;
    std::string data;
  };
  const Case cases[] = {
      {"OwnReplyOnly", own, State::whole, "new!"},
      {"LateReplyFirst", late + own, State::whole, "new!"},
      {"LateRefusalFirst", "rbmc Temp.txt 24000 4\r\nF   \r\n" + own, State::whole, "new!"},
      {"LateReplyAlone", late, State::echo, ""},
      {"ShorterLengthIsAnotherRequest", "rbmc Temp.txt 24200 40\r\n:rbmc=\r\nJEXS", State::echo,
       ""},
  };
  for (const Case& c : cases) {
    BlockReceiver receiver(4, request);
    EXPECT_EQ(feedByBytes(receiver, c.stream), c.expected) << c.name;
    EXPECT_EQ(std::string(receiver.data().begin(), receiver.data().end()), c.data) << c.name;
  }
}

}  // namespace
}  // namespace vk
