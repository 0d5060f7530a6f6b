// Computed command lines: addresses and lengths in lower-case hexadecimal
// without leading zeros, exactly as the bootloader parses them.
#include <gtest/gtest.h>

#include <string>

#include "flash/protocol.h"

namespace vk {
namespace {

struct BuiltLine {
  std::string built;
  const char* expected;
};

void PrintTo(const BuiltLine& c, std::ostream* os) {
  *os << '"' << c.expected << '"';
}

class CommandBuilders : public ::testing::TestWithParam<BuiltLine> {};

TEST_P(CommandBuilders, WriteHexWithoutLeadingZeros) {
  EXPECT_EQ(GetParam().built, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, CommandBuilders,
    ::testing::Values(BuiltLine{protocol::identityRequest(), "rbmc Temp.txt 22800 32\r"},
                      BuiltLine{protocol::readRequest(0x22800, 0x28), "rbmc Temp.txt 22800 28\r"},
                      BuiltLine{protocol::readRequest(0x3DC00, 0x300), "rbmc Temp.txt 3dc00 300\r"},
                      BuiltLine{protocol::readRequest(0, 1), "rbmc Temp.txt 0 1\r"},
                      BuiltLine{protocol::readRequest(0xFFFFFFFF, 0x4000),
                                "rbmc Temp.txt ffffffff 4000\r"},
                      BuiltLine{protocol::eraseRangeCommand(0x20000, 0x4000), "erase 20000 4000\r"},
                      BuiltLine{protocol::eraseRangeCommand(0, 0x10), "erase 0 10\r"},
                      BuiltLine{protocol::writeRequest(0x20000, 0x4000), "wdata 20000 4000\r"},
                      BuiltLine{protocol::writeRequest(0xABCDEF, 0x200), "wdata abcdef 200\r"}));

}  // namespace
}  // namespace vk
