// Outside texts made safe to print: control and non-ASCII bytes escaped,
// everything printable (Windows paths with their backslashes) unchanged.
#include "operations/printable.h"

#include <gtest/gtest.h>

namespace vk::cli {
namespace {

TEST(Printable, EscapesControlAndNonAsciiBytesOnly) {
  const struct {
    std::string raw;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"Zq Lumo q7150", "Zq Lumo q7150"},
      {"\\\\.\\WCEUSBSH001", "\\\\.\\WCEUSBSH001"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("A\0B", 3), "A\\x00B"},
      {"\r\n\x7f", "\\x0d\\x0a\\x7f"},
      {"\xff\xfe", "\\xff\\xfe"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.raw), c.shown) << c.shown;
}

TEST(Printable, JsonOfInvalidUtf8NeverThrows) {
  nlohmann::json value = {{"raw", std::string("\xff\xfe")}};
  std::string text;
  EXPECT_NO_THROW(text = jsonText(value));
  EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
}

}  // namespace
}  // namespace vk::cli
