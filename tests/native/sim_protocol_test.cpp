// The virtual handheld's command protocol, driven over a real pty.
#include <algorithm>
#include <string>
#include <vector>

#include "native/sim_fixture.h"

namespace vk::sim::testing {
namespace {

std::string blockFrame(const std::string& data) {
  return "JEXS" + data + "JEXE";
}

class SimProtocolTest : public SimTest {};

TEST_F(SimProtocolTest, EchoesEachPortTestLineAndRecordsItExactly) {
  startSim();
  for (std::string line : {"COM1 Port Test\r", "COM2 Port Test\r", "USB Port Test\r"}) {
    std::string text = line.substr(0, line.size() - 1);
    EXPECT_TRUE(exchange(line, text + "\r\n")) << text;
    EXPECT_TRUE(sim_->waitForLine(text, kReplyMs));
  }
  std::vector<std::string> expected = {"COM1 Port Test\r", "COM2 Port Test\r", "USB Port Test\r"};
  EXPECT_EQ(sim_->commandLines(), expected);
}

TEST_F(SimProtocolTest, UnlockNeedsTheWholeSequenceInOrder) {
  startSim();
  ASSERT_TRUE(exchange("password QRVTOLMEX\r\new DC386857\r\n.\r\n9CAE8BEF\r\n", "9CAE8BEF\r\n"));
  EXPECT_FALSE(sim_->unlocked());
  unlock();
  EXPECT_TRUE(sim_->unlocked());
  // The "\n" of a "\r\n" terminator joins its line.
  EXPECT_TRUE(sim_->waitForLine("set 5 F800\r\n", kReplyMs));
}

TEST_F(SimProtocolTest, LockedDeviceRefusesEveryFlashCommand) {
  startSim();
  for (std::string line :
       {"erase 00024000 8000\r\n", "wdata 24000 10\r", "rbmc Temp.txt 22800 32\r"}) {
    std::string text = line.substr(0, line.find('\r'));
    EXPECT_TRUE(exchange(line, text + "\r\nF   \r\n")) << text << ": " << client_->received();
  }
  client_->drain(kQuietMs);
  EXPECT_EQ(client_->received().find(":wdata="), std::string::npos);
  EXPECT_EQ(sim_->eraseCount(), 0);
}

TEST_F(SimProtocolTest, IdentityQueryAnswersTheRecordFramed) {
  startSim();
  unlock();
  std::string record = "Lumo 7150 NBT ENG";
  std::string data = record + std::string(1, '\0') + std::string(0x32 - record.size() - 1, '\xff');
  std::string expected = "rbmc Temp.txt 22800 32\r\n:rbmc=\r\n" + blockFrame(data);
  ASSERT_TRUE(exchange("rbmc Temp.txt 22800 32\r", expected)) << client_->received();
  EXPECT_EQ(client_->received(), expected);
}

TEST_F(SimProtocolTest, OemBlockCarriesTheLanguageBeforeItsMarker) {
  SimConfig config = smallConfig();
  config.oemLanguage = "GER";
  startSim(config);
  unlock();
  ASSERT_TRUE(exchange("rbmc Temp.txt 3dc00 300\r", "JEXE"));
  EXPECT_NE(client_->received().find(":rbmc=\r\nJEXSGERJEX OEM"), std::string::npos);
}

TEST_F(SimProtocolTest, ReadOutsideTheFlashFails) {
  startSim();
  unlock();
  EXPECT_TRUE(exchange("rbmc Temp.txt fffff 2\r", "F   \r\n"));
  EXPECT_TRUE(exchange("rbmc Temp.txt 0 zz\r", "F   \r\n"));
}

TEST_F(SimProtocolTest, FullDownloadLandsByteForByte) {
  SimConfig config = smallConfig();
  config.initialFlash.assign(config.flashBytes, 0x5A);
  startSim(config);
  unlock();

  ASSERT_TRUE(exchange(":A=00000000\r\n", ":A=00000000\r\n"));
  ASSERT_TRUE(exchange(":O=00024000\r\n", ":O=00024000\r\n"));
  ASSERT_TRUE(exchange("start NB image download\r", "start NB image download\r\n"));
  size_t fileLine = client_->received().find(":F=");
  size_t startEcho = client_->received().find("start NB image download\r");
  EXPECT_LT(fileLine, startEcho);

  ASSERT_TRUE(exchange("erase 00024000 40\r\n", "erase 00024000 40\r\nT   \r\n"));
  EXPECT_EQ(sim_->eraseCount(), 1);

  // Data that a line parser would trip over: terminators, zeros, the end token.
  std::string data = std::string("a\rb\0c\r\nJEXEJEXS\n", 16) + std::string(8, '\0') + "JEXE";
  ASSERT_EQ(data.size(), 0x1cu);
  ASSERT_TRUE(exchange("wdata 24010 1c\r", ":wdata="));
  ASSERT_TRUE(exchange(blockFrame(data), "T   \r\n")) << client_->received();
  ASSERT_TRUE(exchange("task 0\r", "task 0\r\n"));
  EXPECT_TRUE(sim_->ranImage());

  std::vector<uint8_t> flash = sim_->flash();
  std::vector<uint8_t> expected(config.flashBytes, 0x5A);
  std::fill(expected.begin() + 0x24000, expected.begin() + 0x24040, 0xFF);
  std::copy(data.begin(), data.end(), expected.begin() + 0x24010);
  EXPECT_TRUE(flash == expected);
  ASSERT_EQ(sim_->blocks().size(), 1u);
  EXPECT_EQ(sim_->blocks()[0].address, 0x24010u);
  EXPECT_EQ(sim_->blocks()[0].length, data.size());
  std::vector<std::string> lines = sim_->commandLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "erase 00024000 40\r\n"), lines.end());
  EXPECT_EQ(lines.back(), "task 0\r");
}

TEST_F(SimProtocolTest, BadFramingIsRefused) {
  struct Case {
    const char* name;
    std::string frame;
  } cases[] = {
      {"no start token", "XXXX0123JEXE"},
      {"no end token", "JEXS0123XXXX"},
  };
  startSim();
  unlock();
  for (const Case& c : cases) {
    ASSERT_TRUE(exchange("wdata 30000 4\r", ":wdata=\r\n")) << c.name;
    EXPECT_TRUE(exchange(c.frame, "F   \r\n")) << c.name;
  }
  EXPECT_TRUE(sim_->blocks().empty());
  EXPECT_EQ(sim_->blockArrivals(), 2);
}

TEST_F(SimProtocolTest, WriteOutsideTheFlashIsRefusedWithoutPrompt) {
  startSim();
  unlock();
  EXPECT_TRUE(exchange("wdata fffff 10\r", "F   \r\n"));
  EXPECT_EQ(client_->received().find(":wdata="), std::string::npos);
}

}  // namespace
}  // namespace vk::sim::testing
