// The progress bar's line: it never wraps the terminal, its percentage is
// the bytes' percentage, and it keeps the most useful parts when narrow.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/progress_display.h"

namespace vk::cli {
namespace {

TEST(ProgressBar, FitsEveryWidthAndDropsPartsInOrder) {
  BarFigures figures;
  figures.sent = 1000000;
  figures.total = 2000000;
  figures.percent = percentOf(figures.sent, figures.total, false);
  figures.bytesPerSecond = 11520;
  figures.secondsLeft = 86;
  const struct {
    int columns;
    bool bytes;
    bool eta;
  } cases[] = {{200, true, true},  {80, true, true},   {50, true, false},
               {30, false, false}, {12, false, false}, {5, false, false}};
  for (const auto& c : cases) {
    std::string line = barLine(figures, c.columns);
    EXPECT_LT(static_cast<int>(line.size()), c.columns) << c.columns << ": " << line;
    EXPECT_EQ(line.find("MiB") != std::string::npos, c.bytes) << c.columns << ": " << line;
    EXPECT_EQ(line.find("ETA") != std::string::npos, c.eta) << c.columns << ": " << line;
    if (c.columns >= 12) {
      EXPECT_NE(line.find("50%"), std::string::npos) << line;
    }
  }
}

TEST(ProgressBar, PercentageFollowsTheBytesAndOnlyTheEndSaysHundred) {
  const struct {
    uint64_t sent;
    uint64_t total;
    bool finished;
    int percent;
  } cases[] = {{0, 0, false, 0},
               {0, 425984, false, 0},
               {131072, 425984, false, 30},
               {425984, 425984, false, 99},
               {425984, 425984, true, 100},
               {1, 3, false, 33}};
  for (const auto& c : cases) {
    EXPECT_EQ(percentOf(c.sent, c.total, c.finished), c.percent) << c.sent << " of " << c.total;
  }
}

TEST(ProgressBar, FilledPartMatchesThePercentage) {
  BarFigures figures;
  figures.total = 100;
  for (int percent : {0, 25, 50, 100}) {
    figures.sent = static_cast<uint64_t>(percent);
    figures.percent = percent;
    std::string line = barLine(figures, 80);
    size_t open = line.find('['), close = line.find(']');
    ASSERT_NE(close, std::string::npos) << line;
    size_t width = close - open - 1;
    size_t filled = static_cast<size_t>(std::count(line.begin(), line.end(), '#'));
    EXPECT_EQ(filled, width * static_cast<size_t>(percent) / 100) << line;
  }
}

}  // namespace
}  // namespace vk::cli
