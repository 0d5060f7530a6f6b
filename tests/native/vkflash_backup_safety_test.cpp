// Backups and restores that never leave the handheld or the shop's files
// worse: a backup survives a failed or interrupted run and is replaced only
// with --force; a restore checks the unit, writes the identity block first,
// reads every write back against the bytes it checked, and lets no signal
// end it while an erased range waits for its first block.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "native/pty_runner.h"
#include "native/vkflash_sim_fixture.h"

namespace vk {
namespace {

using test::PtyRun;
using test::RunResult;

constexpr int kScreenLimitMs = 30000;
constexpr int kRunLimitMs = 60000;
constexpr int kPumpMs = 5;
// A link on which the 1 MB backup takes about a second of wall time at the
// tests' time scale, so a Ctrl-C lands in the middle of its read.
constexpr double kNominalBytesPerSecond = 13107;
constexpr uint32_t kRecordText = 0x22800;
constexpr uint32_t kRecordTextBytes = 17;
constexpr uint32_t kIdentityBlock = 0x20000;
constexpr uint32_t kIdentityBlockBytes = 0x4000;
constexpr uint32_t kBackedUpEnd = 0x100000;  // --flash-mb 1

class BackupSafety : public test::VkflashLinkCommands {
 protected:
  // A flash whose every byte from 0x24000 tells where it is; `unit` marks
  // the identity block outside its record, as units differ.
  static sim::SimConfig patterned(uint8_t unit = 1) {
    sim::SimConfig config;
    config.flashBytes = 4u << 20;
    std::vector<uint8_t> flash = sim::DeviceSim(config).flash();
    for (size_t at = 0x24000; at < kBackedUpEnd; ++at) {
      flash[at] = static_cast<uint8_t>(at * 7 + (at >> 9));
    }
    std::fill_n(flash.begin() + kIdentityBlock + 0x100, 0x10, unit);
    config.initialFlash = flash;
    return config;
  }

  // A backup of the patterned handheld, and the flash it was taken from.
  std::vector<uint8_t> takeBackup(uint8_t unit = 1) {
    startSim(patterned(unit));
    RunResult taken = run("backup '" + backup + "' --flash-mb 1");
    EXPECT_EQ(taken.exitCode, 0) << taken.err;
    return sim_->flash();
  }

  // The handheld with its flash from `flash`, changed from 0x24000 on.
  void startChanged(std::vector<uint8_t> flash, sim::Faults faults = {}, uint32_t eraseMs = 1000) {
    sim::SimConfig config;
    std::fill(flash.begin() + 0x24000, flash.begin() + kBackedUpEnd, 0x5A);
    config.initialFlash = std::move(flash);
    config.faults = faults;
    config.eraseMs = eraseMs;
    startSim(config);
  }

  std::unique_ptr<PtyRun> startOnTerminal(std::vector<std::string> args) {
    for (const std::string& arg : {std::string("--port"), sim_->portPath(),
                                   std::string("--time-scale"), std::to_string(timeScale())}) {
      args.push_back(arg);
    }
    auto started = std::make_unique<PtyRun>(test::kVkflash, args, 80);
    EXPECT_TRUE(started->started());
    return started;
  }

  template <typename Predicate>
  bool waitUntil(PtyRun& running, Predicate done) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kScreenLimitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      running.pump(kPumpMs);
    }
    return true;
  }

  int linesStartingWith(const std::string& start) const {
    int count = 0;
    for (const std::string& line : sim_->commandLines()) count += line.rfind(start, 0) == 0;
    return count;
  }

  std::vector<uint8_t> identityBlock(const std::vector<uint8_t>& flash) const {
    return {flash.begin() + kIdentityBlock, flash.begin() + kIdentityBlock + kIdentityBlockBytes};
  }

  bool noPartialFiles() const {
    return !std::filesystem::exists(backup + ".partial") &&
           !std::filesystem::exists(backup + ".json.partial");
  }

  std::string backup = dir.file("b.bin");
};

// The backup and its record stay as they were through a refused, a failed
// and an interrupted run; --force on a good run replaces them.
TEST_F(BackupSafety, ABackupSurvivesFailedRunsAndIsReplacedOnlyWithForce) {
  takeBackup();
  const std::vector<uint8_t> data = test::readBytes(backup);
  const std::vector<uint8_t> record = test::readBytes(backup + ".json");
  auto unchanged = [&](const std::string& what) {
    EXPECT_EQ(test::readBytes(backup), data) << what;
    EXPECT_EQ(test::readBytes(backup + ".json"), record) << what;
    EXPECT_TRUE(noPartialFiles()) << what;
  };

  const uint64_t sent = sim_->bytesReceived();
  for (const std::string& args : {"backup '" + backup + "' --flash-mb 1",
                                  "flash --yes --backup '" + backup + "' '" + image() + "'"}) {
    RunResult refused = run(args);
    EXPECT_EQ(refused.exitCode, 1) << args;
    EXPECT_NE(refused.err.find("exists; --force replaces it"), std::string::npos) << refused.err;
    unchanged(args);
  }
  EXPECT_EQ(sim_->bytesReceived(), sent);

  sim::SimConfig noBootloader = patterned();
  noBootloader.faults.ignorePortTest = true;
  startSim(noBootloader);
  for (const std::string& args :
       {"backup --force '" + backup + "' --flash-mb 1",
        "flash --yes --force --backup '" + backup + "' '" + image() + "'"}) {
    EXPECT_NE(run(args).exitCode, 0) << args;
    unchanged(args);
  }
  // Stopped while the link is still being opened: nothing of the run stays.
  auto opening = startOnTerminal({"backup", "--force", backup, "--flash-mb", "1"});
  ASSERT_TRUE(waitUntil(*opening, [&] { return sim_->bytesReceived() > 0; })) << opening->screen();
  opening->signal(SIGINT);
  opening->finish(kRunLimitMs);
  unchanged("backup stopped while the link opens");

  const std::string path = image();
  const struct {
    std::vector<std::string> args;
    const char* says;
  } interrupted[] = {
      {{"backup", "--force", backup, "--flash-mb", "1"}, "no backup written"},
      {{"flash", "--yes", "--force", "--backup", backup, path}, "nothing written"},
  };
  for (const auto& c : interrupted) {
    sim::SimConfig slow = patterned(2);
    slow.bytesPerSecond = kNominalBytesPerSecond;
    startSim(slow);
    auto reading = startOnTerminal(c.args);
    ASSERT_TRUE(waitUntil(*reading, [&] { return linesStartingWith("rbmc") >= 3; }))
        << reading->screen();
    reading->signal(SIGINT);
    EXPECT_EQ(reading->finish(kRunLimitMs), 130) << reading->screen();
    EXPECT_NE(reading->screen().find(c.says), std::string::npos) << reading->screen();
    EXPECT_EQ(sim_->eraseCount(), 0);
    unchanged(c.args[0]);
  }

  RunResult replaced = run("backup --force '" + backup + "' --flash-mb 1");
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(test::readBytes(backup),
            sim_->flashBytes(kIdentityBlock, kBackedUpEnd - kIdentityBlock));
  EXPECT_NE(test::readBytes(backup), data);
  EXPECT_TRUE(noPartialFiles());
}

// A handheld whose identity record cannot be read is restored when the
// backup's fingerprint matches, the identity block first; a blank block or
// an old record without a fingerprint cannot be checked, so only
// --other-unit writes it.
TEST_F(BackupSafety, ARestoreOntoAnUnreadableIdentityIsCheckedByTheFingerprint) {
  const std::vector<uint8_t> original = takeBackup();
  const std::string record = test::readText(backup + ".json");
  nlohmann::json old = nlohmann::json::parse(record);
  old.erase("fingerprint");
  const struct {
    const char* name;
    uint32_t blankFrom, blankBytes;
    bool oldRecord;
    int withYes;  // exit code of restore --yes; when not 0, --other-unit restores
    const char* says;
  } cases[] = {
      {"record unreadable", kRecordText, kRecordTextBytes, false, 0, "fingerprint matches"},
      {"block blank", kIdentityBlock, kIdentityBlockBytes, false, 3, "identity block is blank"},
      {"old record", kRecordText, 0, true, 3, "carries no fingerprint"},
  };
  for (const auto& c : cases) {
    std::string text = c.oldRecord ? old.dump() : record;
    test::writeBytes(backup + ".json", {text.begin(), text.end()});
    std::vector<uint8_t> flash = original;
    std::fill_n(flash.begin() + c.blankFrom, c.blankBytes, 0xFF);
    startChanged(flash);
    RunResult restored = run("restore --yes '" + backup + "'");
    EXPECT_EQ(restored.exitCode, c.withYes) << c.name << "\n" << restored.err << restored.out;
    EXPECT_NE((restored.err + restored.out).find(c.says), std::string::npos)
        << c.name << "\n"
        << restored.err << restored.out;
    if (c.withYes != 0) {
      EXPECT_EQ(sim_->eraseCount(), 0) << c.name;
      restored = run("restore --yes --other-unit '" + backup + "'");
      EXPECT_EQ(restored.exitCode, 0) << c.name << "\n" << restored.err;
    }
    EXPECT_TRUE(sim_->flash() == original) << c.name;
    std::vector<std::string> lines = sim_->commandLines();
    auto firstErase = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("erase", 0) == 0;
    });
    ASSERT_NE(firstErase, lines.end()) << c.name;
    EXPECT_EQ(*firstErase, "erase 20000 4000\r") << c.name;
  }
}

TEST_F(BackupSafety, AnotherUnitsBackupIsRefusedUnlessOtherUnitIsGiven) {
  const std::vector<uint8_t> unitA = takeBackup(1);
  startSim(patterned(2));
  const std::vector<uint8_t> unitB = sim_->flash();
  RunResult refused = run("restore --yes '" + backup + "'");
  EXPECT_EQ(refused.exitCode, 100) << refused.err;
  EXPECT_NE(refused.err.find("another unit's"), std::string::npos) << refused.err;
  EXPECT_EQ(sim_->eraseCount(), 0);
  EXPECT_TRUE(sim_->flash() == unitB);

  RunResult accepted = run("restore --yes --other-unit '" + backup + "'");
  EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
  EXPECT_TRUE(sim_->flash() == unitA);
}

// The file changes while the question waits: the identity block (still as
// checked) is written, the changed range is not erased.
TEST_F(BackupSafety, ABackupChangedAfterItsCheckIsNotWrittenNorItsRangeErased) {
  const std::vector<uint8_t> original = takeBackup();
  std::vector<uint8_t> wrongIdentity = original;
  wrongIdentity[kRecordText] = 'X';
  startChanged(wrongIdentity);
  const std::vector<uint8_t> before = sim_->flash();
  auto restoring = startOnTerminal({"restore", backup});
  ASSERT_TRUE(restoring->waitFor("[y/N] ", kScreenLimitMs)) << restoring->screen();
  test::patchBytes(backup, 0x5000, "x");
  restoring->type("y\r");
  EXPECT_EQ(restoring->finish(kRunLimitMs), 5) << restoring->screen();
  EXPECT_NE(restoring->screen().find("no longer matches its record"), std::string::npos)
      << restoring->screen();
  EXPECT_EQ(sim_->eraseCount(), 1);
  EXPECT_EQ(sim_->flashBytes(kIdentityBlock, kIdentityBlockBytes), identityBlock(original));
  EXPECT_EQ(sim_->flashBytes(0x24000, kBackedUpEnd - 0x24000),
            std::vector<uint8_t>(before.begin() + 0x24000, before.begin() + kBackedUpEnd));
}

// A byte stored wrong in the identity block: the block is written once
// more; when that too reads back wrong, the restore fails before the next
// range and names the command that writes the backup back.
TEST_F(BackupSafety, AnIdentityBlockThatReadsBackWrongIsWrittenOnceMore) {
  const std::vector<uint8_t> original = takeBackup();
  const struct {
    int spoiltWrites;
    int exitCode;
  } cases[] = {{1, 0}, {-1, 113}};
  for (const auto& c : cases) {
    sim::Faults faults;
    faults.corruptWrittenAt = kIdentityBlock + 0x200;
    faults.corruptWrites = c.spoiltWrites;
    startChanged(original, faults);
    RunResult restored = run("restore --yes '" + backup + "'");
    EXPECT_EQ(restored.exitCode, c.exitCode) << restored.err;
    EXPECT_EQ(linesStartingWith("wdata 20000 4000"), 2) << c.spoiltWrites;
    if (c.exitCode == 0) {
      EXPECT_TRUE(sim_->flash() == original);
      continue;
    }
    EXPECT_NE(restored.err.find("differs from the backup at 0x00020200 after 2 writes"),
              std::string::npos)
        << restored.err;
    EXPECT_NE(restored.err.find("vkflash restore --yes \"" + backup + "\""), std::string::npos)
        << restored.err;
    EXPECT_EQ(linesStartingWith("erase 24000"), 0);
  }
}

// Signals while the identity block's erase is answered: the block is
// written and read back before the run ends (130), and no other range is
// erased; a second Ctrl-C is told why the run waits.
TEST_F(BackupSafety, SignalsBetweenAnEraseAndItsBlockWaitForTheBlock) {
  const std::vector<uint8_t> original = takeBackup();
  const uint32_t slowEraseMs = 40000;  // 0.4 s of wall time at the tests' scale
  const struct {
    std::vector<int> signals;
    bool saysWhy;
  } cases[] = {
      {{SIGTERM}, false},
      {{SIGHUP}, false},
      {{SIGINT, SIGINT}, true},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> wrongIdentity = original;
    wrongIdentity[kRecordText] = 'X';
    startChanged(wrongIdentity, {}, slowEraseMs);
    auto restoring = startOnTerminal({"restore", "--yes", backup});
    ASSERT_TRUE(waitUntil(*restoring, [&] { return linesStartingWith("erase 20000") == 1; }))
        << restoring->screen();
    // One at a time: the same signal twice before its handler runs counts once.
    for (int number : c.signals) {
      restoring->signal(number);
      ASSERT_TRUE(restoring->waitFor("stopping after the block in flight", kScreenLimitMs))
          << restoring->screen();
    }
    EXPECT_EQ(restoring->finish(kRunLimitMs), 130) << restoring->screen();
    EXPECT_EQ(sim_->flashBytes(kIdentityBlock, kIdentityBlockBytes), identityBlock(original))
        << restoring->screen();
    EXPECT_EQ(sim_->eraseCount(), 1);
    EXPECT_EQ(restoring->screen().find("waiting: an erased range") != std::string::npos, c.saysWhy)
        << restoring->screen();
  }
}

}  // namespace
}  // namespace vk
