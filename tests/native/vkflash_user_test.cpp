// vkflash as a user meets it: why each port failed, the question before the
// flash, the dry run, the run's record (--json, --quiet, --log), Ctrl-C in
// the middle of a flash, and the bar on a narrow terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "native/pty_runner.h"
#include "native/vkflash_sim_fixture.h"

namespace vk {
namespace {

using test::PtyRun;
using test::RunResult;

// Wall-clock limits for a whole run and for one awaited screen text.
constexpr int kRunLimitMs = 60000;
constexpr int kScreenLimitMs = 30000;
// A link on which a 128 KiB block takes 10 nominal seconds (a serial cable
// takes 11), well inside the 60-second watchdog; ten blocks make a flash
// that lasts about a second of wall time at the tests' time scale.
constexpr double kNominalBytesPerSecond = 13107;
constexpr uint64_t kTenBlockImage = 180256 + 10 * 131072;
constexpr uint64_t kTwoBlockImage = 180256 + 2 * 131072;
constexpr int kPumpMs = 5;

class VkflashUser : public test::VkflashLinkCommands {
 protected:
  std::vector<std::string> linkArgs() const {
    return {"--port", sim_->portPath(), "--time-scale", std::to_string(timeScale())};
  }

  std::unique_ptr<PtyRun> startOnTerminal(std::vector<std::string> args, int columns = 80) {
    for (const std::string& arg : linkArgs()) args.push_back(arg);
    auto run = std::make_unique<PtyRun>(test::kVkflash, args, columns);
    EXPECT_TRUE(run->started());
    return run;
  }

  void startSlowSim() {
    sim::SimConfig config;
    config.bytesPerSecond = kNominalBytesPerSecond;
    startSim(config);
  }

  // Waits until `done` holds, reading the program's screen meanwhile.
  template <typename Predicate>
  bool waitUntil(PtyRun& run, Predicate done) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kScreenLimitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      run.pump(kPumpMs);
    }
    return true;
  }

  // A flash whose first block the handheld takes and never answers: that
  // block stays in flight until the watchdog ends the run. Null when the
  // block did not arrive.
  std::unique_ptr<PtyRun> flashUntilABlockHangs(std::vector<std::string> extra = {}) {
    sim::SimConfig config;
    config.faults.silentAfterBlock = 1;  // the second: the first ends the erased range's wait
    startSim(config);
    ImageRecipe recipe;
    recipe.totalSize = kTwoBlockImage;
    std::vector<std::string> args = {"flash", "--yes", image(recipe)};
    args.insert(args.end(), extra.begin(), extra.end());
    auto run = startOnTerminal(args);
    if (!waitUntil(*run, [&] { return sim_->blockArrivals() >= 2; })) return nullptr;
    return run;
  }

  bool waitForBlocks(PtyRun& run, size_t count) const {
    return waitUntil(run, [&] { return sim_->blocks().size() >= count; });
  }

  // Every "wdata" that the handheld was sent arrived whole.
  void expectNoBlockCutOff() const {
    int announced = 0;
    for (const std::string& line : sim_->commandLines()) {
      if (line.rfind("wdata", 0) == 0) ++announced;
    }
    EXPECT_EQ(sim_->blockArrivals(), announced);
  }

  bool flashHolds(const std::string& path) const {
    std::vector<uint8_t> file = test::readBytes(path);
    std::vector<uint8_t> body(file.begin() + kStartBlockFileOffset, file.end());
    return sim_->flashBytes(0x24000, static_cast<uint32_t>(body.size())) == body;
  }
};

TEST_F(VkflashUser, EachPortSaysWhyItFailed) {
  startSim();
  std::string image = this->image();
  test::writeBytes(dir.file("plain-file"), {1, 2, 3});
  std::filesystem::create_directory(dir.file("folder"));
  int holder = ::open(sim_->portPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const struct {
    std::string port;
    const char* reason;
  } cases[] = {
      {dir.file("no-such-port"), "does not exist"},
      {dir.file("plain-file"), "is a regular file, not a serial port"},
      {dir.file("folder"), "is a directory, not a serial port"},
      {sim_->portPath(), "in use by another program"},
  };
  for (const auto& c : cases) {
    RunResult r = test::runVkflash("flash --yes '" + image + "' --port '" + c.port +
                                       "' --time-scale " + std::to_string(timeScale()),
                                   dir);
    EXPECT_EQ(r.exitCode, 101) << c.port << ": " << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.port + ": " + c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("attempt 1 of 8 on " + c.port + ": " + c.reason), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("attempt 8 of 8"), std::string::npos) << r.out;
  }
  ::flock(holder, LOCK_UN);
  ::close(holder);
  EXPECT_EQ(sim_->bytesReceived(), 0u);
}

TEST_F(VkflashUser, TheQuestionNamesPortAndHandheldAndOnlyYesWrites) {
  const struct {
    const char* answer;
    int exitCode;
    bool written;
  } cases[] = {{"n\n", 3, false}, {"\n", 3, false}, {"\x04", 3, false}, {"yes\n", 0, true}};
  for (const auto& c : cases) {
    startSim();
    std::string path = image();
    auto run = startOnTerminal({"flash", path});
    std::string question = "Write " + path + " (ENG 1.00.00) to the Zq Lumo q7150 (ENG, NBT " +
                           "bootloader) on " + sim_->portPath() + "?";
    ASSERT_TRUE(run->waitFor("[y/N] ", kScreenLimitMs)) << run->screen();
    EXPECT_NE(run->screen().find(question), std::string::npos) << run->screen();
    EXPECT_NE(run->screen().find("flash size was not checked"), std::string::npos);
    run->type(c.answer);
    EXPECT_EQ(run->finish(kRunLimitMs), c.exitCode) << run->screen();
    EXPECT_EQ(sim_->ranImage(), c.written) << c.answer;
    EXPECT_EQ(sim_->eraseCount() > 0, c.written) << c.answer;
    EXPECT_EQ(run->screen().find("nothing written") == std::string::npos, c.written);
  }
}

// Ctrl-C at the question ends the run at once, without waiting for Enter.
TEST_F(VkflashUser, CtrlCAtTheQuestionEndsAtOnce) {
  startSim();
  auto run = startOnTerminal({"flash", image()});
  ASSERT_TRUE(run->waitFor("[y/N] ", kScreenLimitMs)) << run->screen();
  run->signal(SIGINT);
  // Nothing is typed: a run that waits for Enter does not end.
  EXPECT_EQ(run->finish(kScreenLimitMs), 130) << run->screen();
  EXPECT_NE(run->screen().find("interrupted: nothing written"), std::string::npos) << run->screen();
  EXPECT_EQ(sim_->eraseCount(), 0);
  EXPECT_TRUE(sim_->blocks().empty());
}

TEST_F(VkflashUser, DryRunChecksTheHandheldAndStopsBeforeTheErase) {
  const struct {
    const char* language;
    int exitCode;
  } cases[] = {{"ENG", 0}, {"GER", 100}};
  for (const auto& c : cases) {
    startSim();
    ImageRecipe recipe;
    recipe.languageCode = c.language;
    RunResult r = run("flash --dry-run '" + image(recipe) + "'");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_TRUE(sim_->unlocked());
    EXPECT_EQ(sim_->eraseCount(), 0);
    EXPECT_EQ(r.out.find("stopping before the erase") != std::string::npos, c.exitCode == 0)
        << r.out;
  }
}

TEST_F(VkflashUser, JsonQuietAndLogKeepTheRunsRecord) {
  startSim();
  std::string path = image();
  std::string log = dir.file("customers.log");
  RunResult json = run("flash --yes --json '" + path + "' --log '" + log + "'");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json record = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(record.is_discarded()) << json.out;
  EXPECT_EQ(record["result"], "written");
  EXPECT_EQ(record["errorNumber"], 0);
  EXPECT_EQ(record["port"], sim_->portPath());
  EXPECT_EQ(record["link"], "serial");
  EXPECT_EQ(record["identity"]["modelId"], "Zq Lumo q7150");
  EXPECT_EQ(record["bytesSent"], record["bytesToSend"]);
  EXPECT_EQ(record["bytesToSend"], 2097152 - kStartBlockFileOffset);
  EXPECT_GT(record["seconds"].get<double>(), 0);
  for (const char* phase : {"link", "identity", "erase", "write"}) {
    EXPECT_TRUE(record["phaseSeconds"].contains(phase)) << phase;
  }

  sim::SimConfig refusing;
  refusing.faults.failBlock = 0;
  startSim(refusing);
  RunResult quiet = run("flash --yes --quiet '" + path + "' --log '" + log + "'");
  EXPECT_EQ(quiet.exitCode, 113);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(lines(quiet.err), 1u) << quiet.err;

  std::string entries = test::readText(log);
  for (const std::string& words :
       {std::string("result:   written (exit 0)"), std::string("result:   failed (exit 113)"),
        "port:     " + sim_->portPath(), path, std::string("handheld: Zq Lumo q7150"),
        std::string("erase:")}) {
    EXPECT_NE(entries.find(words), std::string::npos) << words << "\n" << entries;
  }
}

TEST_F(VkflashUser, FirstCtrlCFinishesTheBlockAndTheNextRunWrites) {
  startSlowSim();
  ImageRecipe recipe;
  recipe.totalSize = kTenBlockImage;
  std::string path = image(recipe);
  auto run = startOnTerminal({"flash", "--yes", path});
  ASSERT_TRUE(waitForBlocks(*run, 1)) << run->screen();
  run->signal(SIGINT);
  EXPECT_EQ(run->finish(kRunLimitMs), 130) << run->screen();
  const std::string& screen = run->screen();
  size_t message = screen.find("vkflash: interrupted: the flash is incomplete");
  ASSERT_NE(message, std::string::npos) << screen;
  EXPECT_NE(screen.find("waits in its bootloader", message), std::string::npos) << screen;
  EXPECT_NE(screen.find("vkflash flash", message), std::string::npos) << screen;
  // The bar's line was ended before the message.
  size_t bar = screen.rfind("\r[", message);
  ASSERT_NE(bar, std::string::npos) << screen;
  EXPECT_NE(screen.find('\n', bar), std::string::npos);
  EXPECT_LT(screen.find('\n', bar), message);
  EXPECT_FALSE(sim_->ranImage());
  expectNoBlockCutOff();

  RunResult again = this->run("flash --yes '" + path + "'");
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(sim_->ranImage());
  EXPECT_TRUE(flashHolds(path));
}

// Ctrl-C during read-flash: the chunk in flight is finished, the file holds
// only whole chunks, and --resume reads the rest.
TEST_F(VkflashUser, FirstCtrlCDuringAReadLeavesAFileThatResumeFinishes) {
  startSlowSim();
  const std::string out = dir.file("read.bin");
  const std::vector<std::string> range = {"0x24000", "0x200000", out};
  std::vector<std::string> args = {"read-flash"};
  args.insert(args.end(), range.begin(), range.end());
  auto run = startOnTerminal(args);
  auto chunkRequests = [this] {
    int requests = 0;
    for (const std::string& line : sim_->commandLines()) requests += line.rfind("rbmc", 0) == 0;
    return requests;
  };
  ASSERT_TRUE(waitUntil(*run, [&] { return chunkRequests() >= 3; })) << run->screen();
  run->signal(SIGINT);
  EXPECT_EQ(run->finish(kRunLimitMs), 130) << run->screen();
  EXPECT_NE(run->screen().find("--resume goes on"), std::string::npos) << run->screen();
  std::vector<uint8_t> partial = test::readBytes(out);
  ASSERT_GT(partial.size(), 0u);
  ASSERT_LT(partial.size(), 0x200000u);
  EXPECT_EQ(partial.size() % 0x4000, 0u);
  EXPECT_EQ(partial, sim_->flashBytes(0x24000, static_cast<uint32_t>(partial.size())));

  RunResult again = this->run("read-flash 0x24000 0x200000 '" + out + "' --resume");
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(test::readBytes(out), sim_->flashBytes(0x24000, 0x200000));
}

// Ctrl-C during a restore: the block in flight is finished and the run
// stops, saying what the flash holds; a second restore completes it.
TEST_F(VkflashUser, CtrlCDuringARestoreStopsBetweenBlocks) {
  sim::SimConfig patterned;
  patterned.bytesPerSecond = kNominalBytesPerSecond;
  patterned.initialFlash = sim::DeviceSim(patterned).flash();
  for (uint32_t at = 0x24000; at < 0x100000; ++at) {
    patterned.initialFlash[at] = static_cast<uint8_t>(at * 7 + (at >> 9));
  }
  startSim(patterned);
  const std::string backup = dir.file("backup.bin");
  ASSERT_EQ(run("backup '" + backup + "' --flash-mb 1").exitCode, 0);
  const std::vector<uint8_t> original = sim_->flash();
  sim::SimConfig changed = patterned;
  changed.initialFlash = original;
  std::fill(changed.initialFlash.begin() + 0x24000, changed.initialFlash.begin() + 0x100000, 0x5A);
  startSim(changed);

  auto restore = startOnTerminal({"restore", "--yes", backup});
  auto blocks = [this] { return sim_->blocks().size(); };
  // The identity block, then two of the range's.
  ASSERT_TRUE(waitUntil(*restore, [&] { return blocks() >= 3; })) << restore->screen();
  restore->signal(SIGINT);
  EXPECT_EQ(restore->finish(kRunLimitMs), 130) << restore->screen();
  EXPECT_NE(restore->screen().find("the flash holds only part of the backup"), std::string::npos)
      << restore->screen();
  EXPECT_EQ(restore->screen().find("error 113"), std::string::npos) << restore->screen();
  const size_t written = blocks() - 1;
  ASSERT_LT(written, 7u);
  const uint32_t restoredEnd = 0x24000 + static_cast<uint32_t>(written) * 0x20000;
  EXPECT_EQ(sim_->flashBytes(0x20000, restoredEnd - 0x20000),
            std::vector<uint8_t>(original.begin() + 0x20000, original.begin() + restoredEnd));
  EXPECT_TRUE(sim_->flash() != original);

  RunResult again = run("restore --yes '" + backup + "'");
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(sim_->flash() == original);
}

// Both signals arrive while the block is in flight.
TEST_F(VkflashUser, SecondCtrlCAbortsAndAsksForAPowerCycle) {
  auto run = flashUntilABlockHangs();
  ASSERT_TRUE(run);
  run->signal(SIGTERM);
  ASSERT_TRUE(run->waitFor("Ctrl-C again aborts at once", kScreenLimitMs)) << run->screen();
  run->signal(SIGINT);
  EXPECT_EQ(run->finish(kRunLimitMs), 130) << run->screen();
  EXPECT_NE(run->screen().find("power cycle"), std::string::npos) << run->screen();
  EXPECT_EQ(run->screen().find("no answer"), std::string::npos) << run->screen();
  EXPECT_FALSE(sim_->ranImage());
}

// The abort ends the process from the interrupt's thread: its --json
// report is still printed, once.
TEST_F(VkflashUser, SecondCtrlCStillPrintsTheJsonReport) {
  auto run = flashUntilABlockHangs({"--json"});
  ASSERT_TRUE(run);
  run->signal(SIGINT);
  ASSERT_TRUE(run->waitFor("Ctrl-C again aborts at once", kScreenLimitMs)) << run->screen();
  run->signal(SIGINT);
  EXPECT_EQ(run->finish(kRunLimitMs), 130) << run->screen();
  const std::string& screen = run->screen();
  size_t report = screen.find("\"command\": \"flash\"");
  ASSERT_NE(report, std::string::npos) << screen;
  EXPECT_EQ(screen.find("\"command\"", report + 1), std::string::npos) << screen;
  EXPECT_NE(screen.find("\"exitCode\": 130", report), std::string::npos) << screen;
  EXPECT_NE(screen.find("\"result\": \"aborted\"", report), std::string::npos) << screen;
}

// A stop waits for the block's answer; a handheld that never gives it is
// reported as silent, not as safely interrupted.
TEST_F(VkflashUser, CtrlCDoesNotHideASilentHandheld) {
  auto run = flashUntilABlockHangs();
  ASSERT_TRUE(run);
  run->signal(SIGINT);
  EXPECT_EQ(run->finish(kRunLimitMs), 113) << run->screen();
  EXPECT_NE(run->screen().find("no answer from the handheld"), std::string::npos) << run->screen();
  EXPECT_EQ(run->screen().find("waits in its bootloader"), std::string::npos) << run->screen();
}

// Signals while the erase is answered: the first block is written before
// the run stops; a second Ctrl-C there is told why the run waits.
TEST_F(VkflashUser, SignalsBetweenTheEraseAndTheFirstBlockWaitForTheBlock) {
  const struct {
    std::vector<int> signals;
    bool saysWhy;
  } cases[] = {{{SIGHUP}, false}, {{SIGINT, SIGTERM}, true}};
  for (const auto& c : cases) {
    sim::SimConfig config;
    config.eraseMs = 50000;  // half a second of wall time at the tests' scale, inside the watchdog
    startSim(config);
    ImageRecipe recipe;
    recipe.totalSize = kTwoBlockImage;
    auto run = startOnTerminal({"flash", "--yes", image(recipe)});
    ASSERT_TRUE(waitUntil(*run, [&] {
      std::vector<std::string> lines = sim_->commandLines();
      return std::any_of(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.rfind("erase", 0) == 0; });
    })) << run->screen();
    // One at a time: the same signal twice before its handler runs counts once.
    for (int number : c.signals) {
      run->signal(number);
      ASSERT_TRUE(run->waitFor("stopping after the block in flight", kScreenLimitMs))
          << run->screen();
    }
    EXPECT_EQ(run->finish(kRunLimitMs), 130) << run->screen();
    EXPECT_EQ(sim_->blocks().size(), 1u) << run->screen();
    EXPECT_NE(run->screen().find("the flash is incomplete"), std::string::npos) << run->screen();
    EXPECT_EQ(run->screen().find("waiting: an erased range") != std::string::npos, c.saysWhy)
        << run->screen();
    EXPECT_FALSE(sim_->ranImage());
  }
}

TEST_F(VkflashUser, CtrlCBeforeTheDownloadStopsAtOnce) {
  sim::SimConfig config;
  config.faults.ignorePortTest = true;
  startSim(config);
  auto run = startOnTerminal({"flash", "--yes", image()});
  ASSERT_TRUE(run->waitFor("attempt 1 of 8", kScreenLimitMs)) << run->screen();
  run->signal(SIGINT);
  EXPECT_EQ(run->finish(kScreenLimitMs), 130) << run->screen();
  EXPECT_NE(run->screen().find("nothing written"), std::string::npos) << run->screen();
  EXPECT_EQ(run->screen().find("attempt 8 of 8"), std::string::npos) << run->screen();
}

// Every redraw of the bar fits the terminal, also after it was narrowed.
TEST_F(VkflashUser, TheBarFitsANarrowTerminalAndFollowsAResize) {
  startSlowSim();
  ImageRecipe recipe;
  recipe.totalSize = kTenBlockImage;
  const int wide = 100, narrow = 40;
  auto run = startOnTerminal({"flash", "--yes", image(recipe)}, wide);
  ASSERT_TRUE(waitForBlocks(*run, 1)) << run->screen();
  run->resize(narrow);
  size_t resizedAt = run->screen().size();
  EXPECT_EQ(run->finish(kRunLimitMs), 0) << run->screen();
  const std::string& screen = run->screen();
  EXPECT_NE(screen.find("to send; the first 144.0 KiB of the image are not written"),
            std::string::npos)
      << screen;
  // Redraws already on their way when the window changed may be wide; from
  // the first narrow one on, every redraw fits.
  bool narrowed = false;
  int narrowDraws = 0;
  for (size_t at = screen.find("\r[", resizedAt); at != std::string::npos;
       at = screen.find("\r[", at + 1)) {
    size_t end = screen.find_first_of("\r\n\x1b", at + 1);
    size_t width = (end == std::string::npos ? screen.size() : end) - at - 1;
    narrowed = narrowed || width < static_cast<size_t>(narrow);
    if (!narrowed) continue;
    EXPECT_LT(width, static_cast<size_t>(narrow)) << screen.substr(at, width + 1);
    ++narrowDraws;
  }
  EXPECT_GT(narrowDraws, 1) << screen;
}

}  // namespace
}  // namespace vk
