// The progress bar's line: it never wraps the terminal, its percentage is
// the bytes' percentage, and it keeps the most useful parts when narrow.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/progress_display.h"

namespace vk::cli {
namespace {

// Every width keeps the percentage; the bytes, the rate and the time left
// go to their short forms before any of them is left out.
TEST(ProgressBar, FitsEveryWidthAndShortensBeforeItDrops) {
  BarFigures figures;
  figures.sent = 1000000;
  figures.total = 2000000;
  figures.percent = percentOf(figures.sent, figures.total, false);
  figures.bytesPerSecond = 11520;
  figures.secondsLeft = 86;
  const struct {
    int columns;
    const char* bytes;  // how the bytes are written; nullptr: left out
    const char* rate;
    const char* eta;
  } cases[] = {{200, "976.6 KiB / 1.9 MiB", "11.2 KiB/s", "ETA 0:01:26"},
               {80, "976.6 KiB / 1.9 MiB", "11.2 KiB/s", "ETA 0:01:26"},
               {50, "976.6K/1.9M", "11.2K/s", "ETA 1:26"},
               {46, "976.6K/1.9M", "11.2K/s", "ETA 1:26"},
               {30, "976.6K/1.9M", nullptr, nullptr},
               {12, nullptr, nullptr, nullptr},
               {5, nullptr, nullptr, nullptr}};
  for (const auto& c : cases) {
    std::string line = barLine(figures, c.columns);
    EXPECT_LT(static_cast<int>(line.size()), c.columns) << c.columns << ": " << line;
    for (const char* part : {c.bytes, c.rate, c.eta}) {
      if (part != nullptr) {
        EXPECT_NE(line.find(part), std::string::npos) << c.columns << ": " << line;
      }
    }
    EXPECT_EQ(line.find("/s") != std::string::npos, c.rate != nullptr) << c.columns << ": " << line;
    EXPECT_EQ(line.find("976.6") != std::string::npos, c.bytes != nullptr)
        << c.columns << ": " << line;
    if (c.columns >= 12) {
      EXPECT_NE(line.find("50%"), std::string::npos) << line;
    }
  }
}

// An hour or more left keeps its hours in the short form too.
TEST(ProgressBar, ShortTimeLeftKeepsTheHours) {
  BarFigures figures;
  figures.sent = 1;
  figures.total = 64u << 20;
  figures.bytesPerSecond = 11520;
  figures.secondsLeft = 5826;
  EXPECT_NE(barLine(figures, 50).find("ETA 1:37:06"), std::string::npos) << barLine(figures, 50);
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
