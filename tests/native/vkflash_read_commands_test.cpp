// Runs the built vkflash's port listing and flash-reading commands against
// the virtual handheld: their output, exit codes, files and error lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flash/link_block_source.h"
#include "flash/sha256.h"
#include "native/vkflash_sim_fixture.h"
#include "operations/backup_sidecar.h"

namespace vk {
namespace {

using test::RunResult;
using test::VkflashLinkCommands;

std::string bytesText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The virtual handheld with a flash whose every byte tells where it is
// (the identity record stays), so a shifted or lost byte shows.
class VkflashReads : public VkflashLinkCommands {
 protected:
  static sim::SimConfig patterned(sim::Faults faults = {}) {
    sim::SimConfig config;
    config.flashBytes = 4u << 20;
    std::vector<uint8_t> flash = sim::DeviceSim(config).flash();
    for (size_t at = 0x24000; at < flash.size(); ++at) {
      flash[at] = static_cast<uint8_t>(at * 7 + (at >> 9));
    }
    config.initialFlash = flash;
    config.faults = faults;
    return config;
  }

  std::string read(const std::string& range, const std::string& extra = "") {
    out = dir.file("read.bin");
    last = run("read-flash " + range + " '" + out + "' --json " + extra);
    return bytesText(test::readBytes(out));
  }

  std::string flashText(uint32_t address, uint32_t length) const {
    return bytesText(sim_->flashBytes(address, length));
  }

  std::string out;
  RunResult last;
};

sim::Faults readFault(sim::ReadFault fault, int from, int replies) {
  sim::Faults faults;
  faults.readFault = fault;
  faults.readFaultFrom = from;
  faults.readFaultReplies = replies;
  return faults;
}

TEST_F(VkflashLinkCommands, PortsListsTheGivenPortsInOrderWithWhatBlocksEach) {
  startSim();
  const std::string file = dir.file("plain-file");
  test::writeBytes(file, {1});
  RunResult r =
      runVkflash("ports --json --port '" + sim_->portPath() + "' --port '" + dir.file("missing") +
                     "' --port '" + file + "' --port " + dir.file("ttyUSB9"),
                 dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json ports = nlohmann::json::parse(r.out)["ports"];
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0]["port"], sim_->portPath());
  EXPECT_EQ(ports[0]["link"], "serial");
  EXPECT_EQ(ports[0]["openable"], true);
  EXPECT_EQ(ports[1]["openable"], false);
  EXPECT_EQ(ports[1]["reason"], "does not exist");
  EXPECT_EQ(ports[2]["reason"], "is a regular file, not a serial port");
  EXPECT_EQ(ports[3]["link"], "USB");
  // Listing sends nothing to the handheld.
  EXPECT_EQ(sim_->bytesReceived(), 0u);
}

TEST_F(VkflashLinkCommands, PortsAsTextNumbersThemAndNamesTheKindForced) {
  startSim();
  RunResult r = runVkflash("ports --usb --port '" + sim_->portPath() + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "1. " + sim_->portPath() +
                       " (USB): can be opened now\nthe link tries them in this order, 8 attempts "
                       "in all\n");
}

TEST_F(VkflashReads, RangesThatStartAndEndInsideChunks) {
  const struct {
    const char* range;
    uint32_t address;
    uint32_t length;
    size_t requests;
  } cases[] = {
      {"0x22800 0x32", 0x22800, 0x32, 1},
      {"0x21ff0 0x4020", 0x21ff0, 0x4020, 2},
      {"0x27ffe 0x8004", 0x27ffe, 0x8004, 4},
      {"163840 16384", 0x28000, 0x4000, 1},
  };
  for (const auto& c : cases) {
    startSim(patterned());
    EXPECT_EQ(read(c.range), flashText(c.address, c.length)) << c.range;
    ASSERT_EQ(last.exitCode, 0) << last.err;
    nlohmann::json json = nlohmann::json::parse(last.out);
    EXPECT_EQ(json["complete"], true);
    EXPECT_EQ(json["goodBytes"], c.length);
    // Besides the identity query's.
    size_t requests = 0;
    for (const std::string& line : sim_->commandLines()) {
      if (line.rfind("rbmc Temp.txt ", 0) == 0) ++requests;
    }
    EXPECT_EQ(requests, c.requests + 1) << c.range;
    EXPECT_FALSE(std::filesystem::exists(out + ".part")) << c.range;
  }
}

// A fault in one reply costs one more request; the file is whole.
TEST_F(VkflashReads, ABrokenReplyIsReadAgain) {
  for (sim::ReadFault fault :
       {sim::ReadFault::noise, sim::ReadFault::zeroByte, sim::ReadFault::silence}) {
    // Reply 0 is the identity query's.
    startSim(patterned(readFault(fault, 2, 1)));
    EXPECT_EQ(read("0x24000 0xc000"), flashText(0x24000, 0xc000));
    ASSERT_EQ(last.exitCode, 0) << last.err;
    EXPECT_EQ(nlohmann::json::parse(last.out)["retriedChunks"], 1);
  }
}

// A reply held back past the retry: the late reply to the first request
// arrives while the retry waits, and the retry's own reply while the next
// chunk waits. Each is taken only after its own request's echo, so the file
// stays in step with the flash.
TEST_F(VkflashReads, ALateReplyIsPassedOverAndTheReadStaysInStep) {
  sim::Faults faults;
  faults.holdReadLine = "rbmc Temp.txt 24000 4000";
  faults.holdReadMs = kChunkReplyLimitMs + kChunkRetryQuietMs + 1000;
  startSim(patterned(faults));
  EXPECT_EQ(read("0x24000 0xc000"), flashText(0x24000, 0xc000));
  ASSERT_EQ(last.exitCode, 0) << last.err;
  EXPECT_EQ(nlohmann::json::parse(last.out)["retriedChunks"], 1);
}

// A silent chunk is asked for again after its time limit and the quiet
// pause, as the handheld sees it. The limit starts when the request is sent,
// a little before the handheld has read it, so the gap may come out a few
// milliseconds short; a slow machine only lengthens it.
constexpr double kReadLatencySlackMs = 5;

TEST_F(VkflashReads, ASilentChunkIsAskedAgainAfterItsLimitAndTheQuietPause) {
  startSim(patterned(readFault(sim::ReadFault::silence, 1, 1)));
  EXPECT_EQ(read("0x24000 0x100"), flashText(0x24000, 0x100));
  ASSERT_EQ(last.exitCode, 0) << last.err;
  std::vector<std::chrono::steady_clock::time_point> asked;
  for (const sim::TimedLine& line : sim_->timedLines()) {
    if (line.bytes == "rbmc Temp.txt 24000 100\r") asked.push_back(line.receivedAt);
  }
  ASSERT_EQ(asked.size(), 2u);
  double nominalMs = (kChunkReplyLimitMs + kChunkRetryQuietMs) * timeScale();
  double gapMs = std::chrono::duration<double, std::milli>(asked[1] - asked[0]).count();
  EXPECT_GE(gapMs, 0.99 * nominalMs - kReadLatencySlackMs);
  EXPECT_LE(gapMs, 2 * nominalMs + 300);
}

// A chunk that stays bad ends the run; the file holds exactly the chunks
// before it, and the error names it and the good length.
TEST_F(VkflashReads, AChunkThatStaysBadEndsTheReadWithTheGoodPartKept) {
  const struct {
    sim::ReadFault fault;
    const char* why;
  } cases[] = {
      {sim::ReadFault::noise, "arrived damaged"},
      {sim::ReadFault::zeroByte, "arrived damaged"},
      {sim::ReadFault::silence, "did not arrive in time"},
      {sim::ReadFault::dropLink, "the link was lost"},
  };
  for (const auto& c : cases) {
    startSim(patterned(readFault(c.fault, 2, 1000)));
    EXPECT_EQ(read("0x22000 0x8000"), flashText(0x22000, 0x2000)) << c.why;
    EXPECT_EQ(last.exitCode, 4) << c.why;
    EXPECT_NE(last.err.find("the chunk at 0x00024000 " + std::string(c.why)), std::string::npos)
        << last.err;
    EXPECT_NE(last.err.find("8192 of 32768 bytes read"), std::string::npos) << last.err;
    nlohmann::json json = nlohmann::json::parse(last.out);
    EXPECT_EQ(json["goodBytes"], 0x2000);
    EXPECT_EQ(json["complete"], false);
  }
}

TEST_F(VkflashReads, ResumeGoesOnFromTheLastGoodByte) {
  startSim(patterned(readFault(sim::ReadFault::noise, 3, 1000)));
  read("0x23000 0x9000");
  ASSERT_EQ(last.exitCode, 4) << last.err;
  ASSERT_EQ(test::readBytes(out).size(), 0x5000u);
  startSim(patterned());
  EXPECT_EQ(read("0x23000 0x9000", "--resume"), flashText(0x23000, 0x9000));
  ASSERT_EQ(last.exitCode, 0) << last.err;
  std::vector<std::string> lines = sim_->commandLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "rbmc Temp.txt 28000 4000\r"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "rbmc Temp.txt 23000 1000\r"), lines.end());
}

// Every bad input is refused before a byte goes to the handheld.
TEST_F(VkflashReads, BadInputIsRefusedBeforeAnythingIsSent) {
  const std::string missingDir = dir.file("no/such/dir/out.bin");
  const struct {
    std::string args;
    int exitCode;
    const char* says;
  } cases[] = {
      {"read-flash 0x2g000 0x10 x.bin", 2, "hexadecimal"},
      {"read-flash 0x20000 -5 x.bin", 2, "decimal"},
      {"read-flash 0x20000 0 x.bin", 2, "the length is 0"},
      {"read-flash 0x3ff000 0x2000 x.bin --flash-mb 4", 2, "past the end of the 4 MB flash"},
      {"read-flash 0x20000 0x10 '" + missingDir + "'", 1, "cannot write"},
      {"read-flash 0x20000 0x10 fresh.bin --resume", 2, "not an interrupted read"},
      {"backup b.bin", 2, "--image"},
      {"backup '" + missingDir + "' --flash-mb 4", 1, "cannot write"},
      {"verify '" + dir.file("none.nbf") + "'", 104, "cannot open ROM image"},
  };
  startSim(patterned());
  for (const auto& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
  }
  EXPECT_EQ(sim_->bytesReceived(), 0u);
}

TEST_F(VkflashReads, BackupHoldsTheIdentityBlockAndTheErasedRangeWithTheirDigests) {
  startSim(patterned());
  ImageRecipe recipe;
  recipe.totalSize = 180256 + 0x3000;
  const std::string backup = dir.file("backup.bin");
  RunResult r = run("backup '" + backup + "' --json --image '" + image(recipe) + "'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(bytesText(test::readBytes(backup)), flashText(0x20000, 0x4000 + 0xb000));
  std::string problem;
  std::optional<BackupSidecar> sidecar = loadSidecar(backup, &problem);
  ASSERT_TRUE(sidecar) << problem;
  ASSERT_EQ(sidecar->ranges.size(), 2u);
  EXPECT_EQ(sidecar->ranges[1].address, 0x24000u);
  EXPECT_EQ(sidecar->ranges[1].length, 0xb000u);
  EXPECT_EQ(sidecar->identity.languageCode, "ENG");
  EXPECT_EQ(checkBackupData(backup, *sidecar), "");
}

TEST_F(VkflashReads, BackupFlashRestoreGivesBackTheOriginalFlash) {
  startSim(patterned());
  const std::vector<uint8_t> original = sim_->flash();
  ImageRecipe recipe;
  recipe.totalSize = 180256 + 0x21000;
  const std::string path = image(recipe);
  const std::string backup = dir.file("before.bin");
  RunResult flashed = run("flash --yes --backup '" + backup + "' '" + path + "'");
  ASSERT_EQ(flashed.exitCode, 0) << flashed.err;
  ASSERT_NE(sim_->flash(), original);

  // The handheld is back in its bootloader (a fresh session).
  sim::SimConfig again = patterned();
  again.initialFlash = sim_->flash();
  startSim(again);
  RunResult restored = run("restore --yes --json '" + backup + "'");
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(nlohmann::json::parse(restored.out)["restored"], true);
  EXPECT_TRUE(sim_->flash() == original);
  // The identity block went as the patch tool writes it.
  std::vector<std::string> lines = sim_->commandLines();
  auto erase = std::find(lines.begin(), lines.end(), "erase 20000 4000\r");
  ASSERT_NE(erase, lines.end());
  EXPECT_EQ(*std::next(erase), "wdata 20000 4000\r");
  EXPECT_FALSE(sim_->ranImage());
}

// A damaged identity record does not stop a read or a backup (that is when a
// backup matters most); such a backup goes back to its own unit (the
// fingerprint matches) and to no other.
TEST_F(VkflashReads, AnUnreadableIdentityRecordIsAWarningForReadsOnly) {
  sim::SimConfig broken = patterned();
  const std::string garbage = "garbage";
  std::fill_n(broken.initialFlash.begin() + 0x22800, 0x40, 0);
  std::copy(garbage.begin(), garbage.end(), broken.initialFlash.begin() + 0x22800);
  startSim(broken);
  EXPECT_EQ(read("0x24000 0x8000"), flashText(0x24000, 0x8000));
  EXPECT_EQ(last.exitCode, 0) << last.err;
  EXPECT_NE(last.err.find("identity record could not be read"), std::string::npos) << last.err;

  const std::string backup = dir.file("b.bin");
  RunResult taken = run("backup '" + backup + "' --flash-mb 1");
  ASSERT_EQ(taken.exitCode, 0) << taken.err;
  std::string problem;
  std::optional<BackupSidecar> sidecar = loadSidecar(backup, &problem);
  ASSERT_TRUE(sidecar) << problem;
  EXPECT_EQ(sidecar->identity.modelId, "");
  EXPECT_EQ(bytesText(test::readBytes(backup)).substr(0x2800, 7), "garbage");
  RunResult own = run("restore --yes '" + backup + "'");
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_TRUE(sim_->flash() == broken.initialFlash);

  startSim(patterned());
  RunResult restore = run("restore --yes '" + backup + "'");
  EXPECT_EQ(restore.exitCode, 100) << restore.err;
  EXPECT_NE(restore.err.find("another unit's"), std::string::npos) << restore.err;
  EXPECT_EQ(sim_->eraseCount(), 0);
}

TEST_F(VkflashReads, RestoreRefusesABackupThatIsNotWhatItsRecordSays) {
  startSim(patterned());
  const std::string backup = dir.file("b.bin");
  ASSERT_EQ(run("backup '" + backup + "' --flash-mb 1").exitCode, 0);
  const std::string record = test::readText(backup + ".json");
  const uint64_t sent = sim_->bytesReceived();
  std::string problem;

  // Another model: refused after the identity, nothing erased.
  std::string otherModel = record;
  otherModel.replace(otherModel.find("Zq Lumo q7150"), 13, "Zq Lumo q7100");
  test::writeBytes(backup + ".json", {otherModel.begin(), otherModel.end()});
  RunResult other = run("restore --yes '" + backup + "'");
  EXPECT_EQ(other.exitCode, 100) << other.err;
  EXPECT_NE(other.err.find("the backup is of a \"Zq Lumo q7100\""), std::string::npos);
  EXPECT_EQ(sim_->eraseCount(), 0);

  // A changed data byte: refused before anything is sent.
  test::writeBytes(backup + ".json", {record.begin(), record.end()});
  test::patchBytes(backup, 0x5000, "x");
  const uint64_t before = sim_->bytesReceived();
  RunResult changed = run("restore --yes '" + backup + "'");
  EXPECT_EQ(changed.exitCode, 5) << changed.err;
  EXPECT_NE(changed.err.find("SHA-256 of range 0x00024000-0x000FFFFF"), std::string::npos)
      << changed.err;
  EXPECT_EQ(sim_->bytesReceived(), before);
  EXPECT_GT(before, sent);

  // A record whose ranges reach below the erase start (the bootloader's own
  // area) is refused, even with matching digests.
  BackupSidecar low = *loadSidecar(backup, &problem);
  test::writeBytes(backup, std::vector<uint8_t>(0x4000, 0xA5));
  low.ranges = {{0x1c000, 0x4000, sha256Hex(std::vector<uint8_t>(0x4000, 0xA5).data(), 0x4000)}};
  std::string lowText = sidecarText(low);
  test::writeBytes(backup + ".json", {lowText.begin(), lowText.end()});
  RunResult below = run("restore --yes '" + backup + "'");
  EXPECT_EQ(below.exitCode, 5) << below.err;
  EXPECT_NE(below.err.find("would write below 0x00024000"), std::string::npos) << below.err;
  EXPECT_EQ(sim_->bytesReceived(), before);
}

// Restore writes back only the identity block as a whole and ranges from
// the erase start on: any other range, even with matching digests and a
// matching model, is refused before anything is sent.
TEST_F(VkflashReads, RestoreWritesOnlyTheWholeIdentityBlockAndRangesFromTheEraseStart) {
  const struct {
    const char* name;
    uint32_t address;
    uint32_t length;
  } refused[] = {
      {"the identity block's first half", 0x20000, 0x2000},
      {"its second half, the record in it", 0x22000, 0x2000},
      {"the identity record alone", 0x22800, 0x28},
      {"the block and beyond as one range", 0x20000, 0x8000},
      {"across the erase start", 0x23000, 0x2000},
      {"below the identity block", 0x1c000, 0x4000},
  };
  startSim(patterned());
  const std::vector<uint8_t> before = sim_->flash();
  const std::string backup = dir.file("b.bin");
  for (const auto& c : refused) {
    std::vector<uint8_t> data(c.length, 0xA5);
    test::writeBytes(backup, data);
    BackupSidecar record;
    record.identity.setModelId("Zq Lumo q7150");
    record.identity.setBootloaderKind("NBT");
    record.identity.setLanguageCode("ENG");
    record.date = utcNow();
    record.ranges = {{c.address, c.length, sha256Hex(data.data(), data.size())}};
    const std::string text = sidecarText(record);
    test::writeBytes(backup + ".json", {text.begin(), text.end()});
    RunResult r = run("restore --yes '" + backup + "'");
    EXPECT_EQ(r.exitCode, 5) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find("outside the identity block"), std::string::npos) << c.name << "\n"
                                                                           << r.err;
  }
  EXPECT_EQ(sim_->bytesReceived(), 0u);
  EXPECT_TRUE(sim_->flash() == before);
}

TEST_F(VkflashReads, FlashVerifyFindsAFlippedByteAndLeavesTheHandheldInItsBootloader) {
  ImageRecipe recipe;
  recipe.totalSize = 180256 + 0x21000;
  // Each handheld started here answers on the same port, as one handheld
  // restarted on its cable does: the resume record names that port.
  auto onOnePort = [this](sim::SimConfig config) {
    config.linkPath = dir.file("port");
    return config;
  };
  startSim(onOnePort(patterned()));
  const std::string path = image(recipe);
  {
    sim::Faults faults;
    faults.corruptWrittenAt = 0x2c000 + 0x1234;
    startSim(onOnePort(patterned(faults)));
  }
  RunResult r = run("flash --yes --verify '" + path + "'");
  EXPECT_EQ(r.exitCode, 113) << r.err;
  EXPECT_NE(r.err.find("differs from the image at 0x0002D234"), std::string::npos) << r.err;
  EXPECT_FALSE(sim_->ranImage());
  // `verify` on the same handheld says the same.
  RunResult v = run("verify --json '" + path + "'");
  EXPECT_EQ(v.exitCode, 113) << v.err;
  EXPECT_EQ(nlohmann::json::parse(v.out)["firstDifference"], "0x2d234");

  // The resume record was kept: the next try finds the image by it.
  startSim(onOnePort(patterned()));
  RunResult resumed = run("flash --resume --yes --verify");
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_TRUE(sim_->ranImage());
}

TEST_F(VkflashReads, FlashVerifyOfAGoodWriteRunsTheImage) {
  ImageRecipe recipe;
  recipe.totalSize = 180256 + 0x21000;
  startSim(patterned());
  const std::string path = image(recipe);
  RunResult r = run("flash --yes --verify '" + path + "'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("the flash holds the image"), std::string::npos) << r.out;
  EXPECT_TRUE(sim_->ranImage());
  // The read-back came after the last block and before "task 0".
  std::vector<std::string> lines = sim_->commandLines();
  auto startBlock = std::find(lines.begin(), lines.end(), "wdata 24000 8000\r");
  auto readBack = std::find(lines.begin(), lines.end(), "rbmc Temp.txt 24000 4000\r");
  auto run = std::find(lines.begin(), lines.end(), "task 0\r");
  EXPECT_LT(startBlock, readBack);
  EXPECT_LT(readBack, run);
  EXPECT_NE(run, lines.end());
}

}  // namespace
}  // namespace vk
