// The progress display's order and its plain lines: off a terminal a bar is
// a line at each tenth, not one per percent; a closed bar is drawn whole
// before the next phase prints and is not drawn again by a late 100 %.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/progress_display.h"

namespace vk::cli {
namespace {

class CapturedDisplay {
 public:
  explicit CapturedDisplay(bool terminal) : file_(std::tmpfile()), display_(file_, terminal) {}
  ~CapturedDisplay() { std::fclose(file_); }
  ProgressDisplay& display() { return display_; }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, got);
    return out;
  }

 private:
  std::FILE* file_;
  ProgressDisplay display_;
};

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& head) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind(head, 0) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

TEST(ProgressLines, OffATerminalABarIsALineAtEachTenth) {
  CapturedDisplay out(false);
  const uint64_t total = 425984;
  out.display().restart(total);
  // The engine's bytes in small steps, then its 100 %.
  for (uint64_t sent = 0; sent <= total; sent += 1024) out.display().bytesSent(sent, total);
  out.display().bytesSent(total, total);
  out.display().progress(100);
  out.display().finish();
  std::vector<std::string> lines = linesStartingWith(out.text(), "progress ");
  ASSERT_EQ(lines.size(), 11u) << out.text();
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("progress " + std::to_string(i * 10) + "% (", 0), 0u) << lines[i];
  }
  EXPECT_EQ(lines.back(), "progress 100% (425984 of 425984 bytes)");
}

// A write bar followed by a read-back: the write's 100 % comes before the
// read-back's lines, and the engine's own 100 % after them draws nothing.
TEST(ProgressLines, AClosedBarEndsBeforeTheNextPhase) {
  for (bool terminal : {false, true}) {
    CapturedDisplay out(terminal);
    ProgressDisplay& display = out.display();
    display.restart(1000);
    display.bytesSent(1000, 1000);
    display.closeBar();
    display.readBegins(500);
    display.readAdvances(500, 500);
    display.readEnds(true);
    display.stage("read back: the flash holds the image");
    display.progress(100);
    display.finish();
    std::string text = out.text();
    size_t writeDone = text.find("100% ");
    size_t readStart = text.find("0%", writeDone);
    size_t readBack = text.find("read back:");
    ASSERT_NE(writeDone, std::string::npos) << text;
    EXPECT_LT(writeDone, readStart) << text;
    EXPECT_LT(text.find("1000"), readStart) << text;
    EXPECT_EQ(text.find('%', readBack), std::string::npos) << "drawn after: " << text;
    EXPECT_EQ(text.back(), '\n') << text;
  }
}

}  // namespace
}  // namespace vk::cli
