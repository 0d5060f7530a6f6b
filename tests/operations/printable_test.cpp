// Outside texts made printable and JSON paths: valid UTF-8 kept where asked,
// every other non-ASCII byte, and every control byte, as \xNN.
#include "operations/printable.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

struct TextCase {
  const char* name;
  std::string raw;
  std::string asJsonPath;
  const char* printedUtf8;   // printable() on a UTF-8 terminal
  const char* printedPlain;  // printable() otherwise
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class PrintableTexts : public ::testing::TestWithParam<TextCase> {
 protected:
  void TearDown() override { allowUtf8Text(false); }
};

TEST_P(PrintableTexts, EscapeWhatIsNotUtf8OrNotPrintable) {
  const TextCase& c = GetParam();
  EXPECT_EQ(jsonPath(c.raw), c.asJsonPath);
  EXPECT_EQ(printable(c.raw), c.printedPlain);
  allowUtf8Text(true);
  EXPECT_EQ(printable(c.raw), c.printedUtf8);
  // What jsonPath makes is valid UTF-8: it dumps without replacement.
  EXPECT_NO_THROW(nlohmann::json(jsonPath(c.raw)).dump());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTexts,
    ::testing::Values(
        TextCase{"ascii", "C:\\rom.nbf", "C:\\rom.nbf", "C:\\rom.nbf", "C:\\rom.nbf"},
        TextCase{"twoBytes", "r\xc3\xb6m", "r\xc3\xb6m", "r\xc3\xb6m", "r\\xc3\\xb6m"},
        TextCase{"threeBytes", "\xe6\x97\xa5", "\xe6\x97\xa5", "\xe6\x97\xa5", "\\xe6\\x97\\xa5"},
        TextCase{"fourBytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80",
                 "\\xf0\\x9f\\x98\\x80"},
        TextCase{"latin1", "r\xf6m", "r\\xf6m", "r\\xf6m", "r\\xf6m"},
        TextCase{"cut", "r\xe6\x97", "r\\xe6\\x97", "r\\xe6\\x97", "r\\xe6\\x97"},
        TextCase{"overlong", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
        TextCase{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80",
                 "\\xed\\xa0\\x80"},
        TextCase{"pastUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80",
                 "\\xf4\\x90\\x80\\x80"},
        TextCase{"c1Control",
                 "a\xc2\x9b"
                 "b",
                 "a\xc2\x9b"
                 "b",
                 "a\\xc2\\x9bb", "a\\xc2\\x9bb"},
        TextCase{"control", std::string("a\x1b[2J\0b", 7), std::string("a\x1b[2J\0b", 7),
                 "a\\x1b[2J\\x00b", "a\\x1b[2J\\x00b"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk
