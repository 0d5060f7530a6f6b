// Fitting a line to the terminal: the port's path is shortened first, a
// redrawn line never wraps and keeps its last word, and a line that fits is
// left alone.
#include "cli/line_fit.h"

#include <gtest/gtest.h>

namespace vk::cli {
namespace {

constexpr const char* kLongPort = "/dev/serial/by-id/usb-Zq_Lumo_q7150_0123456789-if00-port0";

std::string attemptLine(const std::string& port, const std::string& reason) {
  return "attempt 1 of 8 on " + port + ": " + reason;
}

TEST(LineFit, ThePathIsShortenedInItsMiddleAndTheRestKept) {
  const std::string reason = "the bootloader answered";
  const std::string line = attemptLine(kLongPort, reason);
  const struct {
    int columns;
    bool shortened;
    bool fits;
  } cases[] = {{120, false, true}, {80, true, true}, {64, true, true}, {50, true, false}};
  for (const auto& c : cases) {
    std::string fitted = shortenPathToFit(line, kLongPort, c.columns);
    EXPECT_EQ(fitted != line, c.shortened) << c.columns << ": " << fitted;
    EXPECT_EQ(static_cast<int>(fitted.size()) < c.columns, c.fits) << c.columns << ": " << fitted;
    // The meaning stays: the attempt, the path's start and its end, the reason.
    EXPECT_EQ(fitted.rfind("attempt 1 of 8 on /d", 0), 0u) << fitted;
    EXPECT_NE(fitted.find("port0: " + reason), std::string::npos) << fitted;
    if (c.shortened) {
      EXPECT_NE(fitted.find("..."), std::string::npos) << fitted;
      EXPECT_GE(fitted.size() - (line.size() - std::string(kLongPort).size()), kShortestPath)
          << fitted;
    }
  }
}

TEST(LineFit, ALiveLineNeverWrapsAndKeepsItsLastWord) {
  const std::string line = attemptLine(kLongPort, "waiting for the bootloader");
  for (int columns : {120, 80, 50, 40, 30}) {
    std::string fitted = fitLiveLine(line, kLongPort, columns);
    EXPECT_LT(static_cast<int>(fitted.size()), columns) << fitted;
    EXPECT_EQ(fitted.substr(fitted.size() - 11), " bootloader") << fitted;
    EXPECT_EQ(fitted.rfind("attempt 1", 0), 0u) << fitted;
  }
  // Without a path in it the line is cut in its middle.
  std::string plain = fitLiveLine("scanning the reserved area 17 of 88", "", 20);
  EXPECT_EQ(plain, "scanning the... 88");
}

TEST(LineFit, ALineThatFitsIsLeftAlone) {
  const std::string line = attemptLine("/dev/ttyS0", "no answer to the port test");
  EXPECT_EQ(shortenPathToFit(line, "/dev/ttyS0", 60), line);
  EXPECT_EQ(fitLiveLine(line, "/dev/ttyS0", 60), line);
}

// A line printed once keeps every word: folded between words onto indented
// rows, each within the width.
TEST(LineFit, APrintedLineIsFoldedBetweenWords) {
  const std::string reason = "no answer to the port test";
  const std::string line = attemptLine(kLongPort, reason);
  for (int columns : {120, 80, 50, 40}) {
    std::string folded = foldLine(line, kLongPort, columns);
    std::string words;
    size_t rowStart = 0;
    while (rowStart <= folded.size()) {
      size_t end = folded.find('\n', rowStart);
      if (end == std::string::npos) end = folded.size();
      std::string row = folded.substr(rowStart, end - rowStart);
      EXPECT_LT(row.size(), static_cast<size_t>(columns)) << columns << ": " << folded;
      if (rowStart > 0) {
        EXPECT_EQ(row.rfind("  ", 0), 0u) << folded;
        words += " " + row.substr(2);
      } else {
        words = row;
      }
      rowStart = end + 1;
    }
    EXPECT_EQ(words, shortenPathToFit(line, kLongPort, columns)) << columns;
    EXPECT_EQ(folded.find('\n') != std::string::npos, columns < 80) << folded;
  }
}

}  // namespace
}  // namespace vk::cli
