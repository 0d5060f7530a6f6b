// vkflash on a terminal at 50 and 120 columns: every redrawn line fits, the
// bar keeps its rate and time left, an attempt line keeps its reason with
// the port's path shortened, the write bar ends before the read-back, a
// narrowed terminal's wrapped line is cleared, and `patch` shows its steps
// with bars while PatchLog.log keeps its own lines.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "native/pty_runner.h"
#include "native/vkflash_sim_fixture.h"

namespace vk {
namespace {

using test::PtyRun;

constexpr int kRunLimitMs = 60000;
constexpr int kScreenLimitMs = 30000;
constexpr int kPumpMs = 5;
// A link on which a 128 KiB block takes 10 nominal seconds: five blocks last
// about half a second of wall time at the tests' time scale, enough for
// several redraws of each bar.
constexpr double kNominalBytesPerSecond = 13107;
constexpr uint64_t kFiveBlockImage = 180256 + 5 * 131072;
// A port name like a by-id name of a USB serial adapter.
constexpr const char* kLongPortName = "usb-Zq_Lumo_q7150-if00-port0";

// The texts drawn in place: each "\r"-started piece of the screen up to the
// next control character.
std::vector<std::string> redraws(const std::string& screen, size_t from = 0) {
  std::vector<std::string> pieces;
  for (size_t at = screen.find('\r', from); at != std::string::npos;
       at = screen.find('\r', at + 1)) {
    size_t start = at + 1;
    // A redraw that clears a wrapped line first: "\r\033[nA\033[J" then the text.
    std::smatch clear;
    std::string rest = screen.substr(start, 16);
    if (std::regex_search(rest, clear, std::regex("^\x1b\\[[0-9]+A\x1b\\[J"))) {
      start += static_cast<size_t>(clear.length(0));
    }
    size_t end = screen.find_first_of("\r\n\x1b", start);
    if (end == std::string::npos) end = screen.size();
    if (end > start) pieces.push_back(screen.substr(start, end - start));
  }
  return pieces;
}

bool startsWith(const std::string& text, const std::string& head) {
  return text.rfind(head, 0) == 0;
}

class VkflashTerminal : public test::VkflashLinkCommands,
                        public ::testing::WithParamInterface<int> {
 protected:
  std::unique_ptr<PtyRun> startOnTerminal(const std::vector<std::string>& command, int columns,
                                          const std::string& port, const std::string& cwd = {}) {
    std::vector<std::string> args = command;
    for (const std::string& arg :
         {std::string("--port"), port, std::string("--time-scale"), std::to_string(timeScale())}) {
      args.push_back(arg);
    }
    auto run = std::make_unique<PtyRun>(test::kVkflash, args, columns, cwd);
    EXPECT_TRUE(run->started());
    return run;
  }

  // The virtual handheld's port under a long name.
  std::string longPort() {
    std::string path = dir.file(kLongPortName);
    std::filesystem::create_symlink(sim_->portPath(), path);
    return path;
  }

  void startSlowSim() {
    sim::SimConfig config;
    config.bytesPerSecond = kNominalBytesPerSecond;
    startSim(config);
  }

  bool waitForBlocks(PtyRun& run, size_t count) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kScreenLimitMs);
    while (sim_->blocks().size() < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      run.pump(kPumpMs);
    }
    return true;
  }
};

TEST_P(VkflashTerminal, FlashWithVerifyFitsTheWidthAndEndsEachBarBeforeTheNext) {
  const int columns = GetParam();
  startSlowSim();
  ImageRecipe recipe;
  recipe.totalSize = kFiveBlockImage;
  std::string port = longPort();
  auto run = startOnTerminal({"flash", "--yes", "--verify", image(recipe)}, columns, port);
  ASSERT_EQ(run->finish(kRunLimitMs), 0) << run->screen();
  EXPECT_TRUE(sim_->ranImage());
  const std::string& screen = run->screen();

  int bars = 0, barsWithRate = 0;
  for (const std::string& piece : redraws(screen)) {
    bool live = startsWith(piece, "[") || piece.find(": waiting for") != std::string::npos;
    if (live) {
      EXPECT_LT(piece.size(), static_cast<size_t>(columns)) << piece;
    }
    if (!startsWith(piece, "[")) continue;
    ++bars;
    if (piece.find("/s ") != std::string::npos && piece.find("ETA ") != std::string::npos) {
      ++barsWithRate;
    }
  }
  EXPECT_GT(bars, 2) << screen;
  EXPECT_EQ(barsWithRate, bars) << screen;

  // The attempt keeps its reason, folded between words where it is still
  // too wide; its path is shortened only when narrow.
  const std::string reason = ": the bootloader answered";
  const std::string attempt = "attempt 1 of 8 on ";
  size_t settled = screen.find(reason.substr(reason.size() - 8) + "\x1b[K");
  ASSERT_NE(settled, std::string::npos) << screen;
  size_t at = screen.rfind(attempt, settled);
  ASSERT_NE(at, std::string::npos) << screen;
  std::string rows = screen.substr(at, settled + 8 - at);
  std::string line = std::regex_replace(rows, std::regex("(\x1b\\[K)?\r\n  "), " ");
  EXPECT_NE(line.find("port0" + reason), std::string::npos) << line;
  for (const std::string& row :
       {rows.substr(0, rows.find('\r')), rows.substr(rows.rfind('\n') + 1)}) {
    EXPECT_LT(row.size(), static_cast<size_t>(columns)) << rows;
  }
  // Each folded row clears what the longer live line left on it.
  for (size_t row = rows.find("\r\n"); row != std::string::npos; row = rows.find("\r\n", row + 1)) {
    EXPECT_EQ(rows.substr(row - 3, 3), "\x1b[K") << rows;
  }
  bool fitsWhole = (attempt + port + reason).size() < static_cast<size_t>(columns);
  EXPECT_EQ(line.find(port) != std::string::npos, fitsWhole) << line;
  if (!fitsWhole) {
    EXPECT_NE(line.find("..."), std::string::npos) << line;
  }

  // The write bar reaches 100 % before the read-back's bar starts, and
  // nothing is drawn once the read-back's verdict is out.
  size_t writeDone = screen.find("100%");
  size_t readStarts = screen.find("  0%", writeDone);
  size_t verdict = screen.find("read back: the flash holds the image");
  ASSERT_NE(verdict, std::string::npos) << screen;
  EXPECT_LT(writeDone, readStarts) << screen;
  EXPECT_LT(readStarts, verdict) << screen;
  EXPECT_EQ(screen.find("\r[", verdict), std::string::npos) << screen.substr(verdict);
}

class VkflashResize : public VkflashTerminal {};

// A terminal narrowed under a full-width bar: the first redraw goes up to
// the first row the old line wrapped onto and clears from there.
TEST_F(VkflashResize, ANarrowedTerminalsWrappedLineIsCleared) {
  const int wide = 120, narrow = 50;
  startSlowSim();
  ImageRecipe recipe;
  recipe.totalSize = kFiveBlockImage;
  auto run = startOnTerminal({"flash", "--yes", image(recipe)}, wide, sim_->portPath());
  ASSERT_TRUE(waitForBlocks(*run, 1)) << run->screen();
  run->resize(narrow);
  size_t resizedAt = run->screen().size();
  EXPECT_EQ(run->finish(kRunLimitMs), 0) << run->screen();
  // The wide bar fills 119 columns: three rows at 50.
  size_t rowsUp = (static_cast<size_t>(wide - 1) - 1) / static_cast<size_t>(narrow);
  std::string clear = "\r\x1b[" + std::to_string(rowsUp) + "A\x1b[J[";
  EXPECT_NE(run->screen().find(clear, resizedAt), std::string::npos)
      << run->screen().substr(resizedAt);
}

INSTANTIATE_TEST_SUITE_P(Columns, VkflashTerminal, ::testing::Values(50, 120));

// patch on a terminal, its OEM block found by the scan's last read: every
// step in order, the scan's count, a bar for each block that moves, every
// redraw within the width; PatchLog.log in the working directory with the
// design's lines only; the handheld's identity repaired.
class VkflashPatchTerminal : public test::VkflashLinkCommands {
 protected:
  sim::SimConfig lastReadOemBlock() const {
    sim::SimConfig config;
    config.oemLanguage = "GER";
    config.oem.address = 0x40200;
    config.oem.reservedFill = 'A';
    return config;
  }
};

TEST_F(VkflashPatchTerminal, StepsAndBarsOnANarrowTerminal) {
  const int columns = 50;
  startSim(lastReadOemBlock());
  std::string workDir = dir.file("shop");
  std::filesystem::create_directories(workDir);
  PtyRun run(test::kVkflash,
             {"patch", "--port", sim_->portPath(), "--time-scale", std::to_string(timeScale())},
             columns, workDir);
  ASSERT_EQ(run.finish(kRunLimitMs), 0) << run.screen();
  const std::string& screen = run.screen();

  const char* steps[] = {"reaching the handheld",
                         "reading the identity record",
                         "scanning the reserved area 1 of 88",
                         "scanning the reserved area 88 of 88",
                         "reading the identity block",
                         "saving the block",
                         "erasing the identity block",
                         "writing the identity block",
                         "reading the block back",
                         "repaired ENG"};
  size_t last = 0;
  for (const char* step : steps) {
    size_t at = screen.find(step, last);
    EXPECT_NE(at, std::string::npos) << step << " after: " << screen.substr(last);
    if (at != std::string::npos) last = at;
  }
  // The scan's count is redrawn in place: one line for all 88 reads.
  size_t scanLines = 0;
  for (size_t at = screen.find("scanning the reserved area"); at != std::string::npos;
       at = screen.find("scanning the reserved area", at + 1)) {
    size_t next = screen.find_first_of("\r\n", at);
    if (next != std::string::npos && screen.compare(next, 2, "\r\n") == 0) ++scanLines;
  }
  EXPECT_EQ(scanLines, 1u) << screen;
  size_t fullBars = 0;
  for (const std::string& piece : redraws(screen)) {
    EXPECT_LT(piece.size(), static_cast<size_t>(columns)) << piece;
    if (startsWith(piece, "[") && piece.find("100% 16.0K/16.0K") != std::string::npos) {
      ++fullBars;
    }
  }
  // Read twice (serial chunks, then in bulk), written, read back.
  EXPECT_EQ(fullBars, 4u) << screen;

  std::string log = test::readText(workDir + "/PatchLog.log");
  for (const char* line : {" Begin checking...\r\n", " different...\r\n", " OK1\r\n", " OK2\r\n",
                           " Read back OK\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  }
  EXPECT_EQ(log.find("scanning"), std::string::npos) << log;
  EXPECT_EQ(log.find("reading the"), std::string::npos) << log;
  std::vector<uint8_t> code = sim_->flashBytes(0x22800 + 14, 3);
  EXPECT_EQ(std::string(code.begin(), code.end()), "GER");
}

// Off a terminal: one line per step, the scan's count at each tenth, and a
// plain progress line per tenth of each block.
TEST_F(VkflashPatchTerminal, OffATerminalOneLinePerStepAndTenth) {
  startSim(lastReadOemBlock());
  test::RunResult r = run("patch --work-dir " + test::shellWord(dir.path()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  size_t scanLines = 0, progressLines = 0, fullLines = 0;
  for (size_t at = r.out.find("scanning the reserved area "); at != std::string::npos;
       at = r.out.find("scanning the reserved area ", at + 1)) {
    ++scanLines;
  }
  std::regex progress("\nprogress ([0-9]+)% \\(");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), progress);
       it != std::sregex_iterator(); ++it) {
    int percent = std::stoi((*it)[1].str());
    EXPECT_EQ(percent % 10, 0) << it->str();
    ++progressLines;
    if (percent == 100) ++fullLines;
  }
  EXPECT_EQ(scanLines, 11u) << r.out;
  EXPECT_NE(r.out.find("scanning the reserved area 88 of 88\n"), std::string::npos) << r.out;
  // Four blocks moved (read twice, written, read back), each at most a
  // line per tenth.
  EXPECT_EQ(fullLines, 4u) << r.out;
  EXPECT_LE(progressLines, 4u * 11u) << r.out;
  EXPECT_NE(r.out.find("\nrepaired ENG"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vk
