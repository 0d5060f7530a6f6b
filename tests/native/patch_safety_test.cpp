// The identity block is never left worse than it came: faults of the link
// and of the handheld during the repair and during `restoreBlock`, over USB
// and a serial port, judged by what the virtual handheld's flash holds
// afterwards. A run that reports success has written and read back the
// block; any other end names the saved file and the command that writes it
// back.
#include "flash/link_block_source.h"
#include "native/patch_fixture.h"
#include "patch/saved_block.h"

namespace vk::testing {
namespace {

constexpr char kIdentity[] = "Lumo 7150 WBT ENG";
constexpr char kRepaired[] = "Lumo 7150 WBT GER";
constexpr uint32_t kSpoiltAddress = patch::kBlockAddress + 0x100;
// The read-backs' 10 s reply limit stays above a loaded machine's delays.
constexpr double kSafetyTimeScale = 0.02;

enum class Operation { repair, restore };
enum class End { written, mayBeBlank, unverified };

struct FaultCase {
  const char* name;
  std::function<void(sim::SimConfig&)> fault;
  End end;
};

struct SafetyCase {
  FaultCase fault;
  LinkKind kind;
  Operation operation;
};

void PrintTo(const SafetyCase& c, std::ostream* os) {
  *os << c.fault.name;
}

std::string caseName(const ::testing::TestParamInfo<SafetyCase>& info) {
  const SafetyCase& c = info.param;
  return std::string(c.fault.name) + (c.kind == LinkKind::usb ? "Usb" : "Serial") +
         (c.operation == Operation::repair ? "Repair" : "Restore");
}

const FaultCase kFaults[] = {
    {"TextAfterJexe", [](sim::SimConfig& c) { c.faults.afterBlockEnd = "\r\n"; }, End::written},
    // The read-back's reply comes after the fast reader's retry: the late
    // reply and the retry's own are told apart by their echoes.
    {"ReadBackHeldPastItsRetry",
     [](sim::SimConfig& c) {
       c.faults.holdReadLine = "20000 4000";
       c.faults.holdReadOccurrence = 1;
       c.faults.holdReadMs = kChunkReplyLimitMs + kChunkRetryQuietMs + 1000;
     },
     End::written},
    // Past the design's 30 s, within the download's 120 s.
    {"EraseAnsweredLate", [](sim::SimConfig& c) { c.eraseMs = 60000; }, End::written},
    {"EraseDoneThenFOnce",
     [](sim::SimConfig& c) {
       c.faults.eraseThenFail = true;
       c.faults.eraseThenFailTimes = 1;
     },
     End::written},
    {"EraseDoneThenFAlways", [](sim::SimConfig& c) { c.faults.eraseThenFail = true; },
     End::mayBeBlank},
    {"ByteStoredWrongOnce",
     [](sim::SimConfig& c) {
       c.faults.corruptWrittenAt = kSpoiltAddress;
       c.faults.corruptWrites = 1;
     },
     End::written},
    {"ByteStoredWrongAlways", [](sim::SimConfig& c) { c.faults.corruptWrittenAt = kSpoiltAddress; },
     End::unverified},
};

std::vector<SafetyCase> safetyCases() {
  std::vector<SafetyCase> cases;
  for (const FaultCase& fault : kFaults) {
    for (LinkKind kind : {LinkKind::usb, LinkKind::serial}) {
      for (Operation operation : {Operation::repair, Operation::restore}) {
        cases.push_back({fault, kind, operation});
      }
    }
  }
  return cases;
}

class PatchSafety : public PatchSimTest, public ::testing::WithParamInterface<SafetyCase> {
 protected:
  // A saved block of this unit (the handheld's block with another
  // language), with its record, for `restoreBlock`.
  std::string savedBlock(const std::vector<uint8_t>& block) {
    std::string path = (dir_ / "kept.bin").string();
    EXPECT_TRUE(writeSavedBlock(path, block, savedBlockRecordOf(block, block)));
    return path;
  }
};

TEST_P(PatchSafety, TheBlockIsWrittenAndReadBackOrTheWayBackIsNamed) {
  const SafetyCase& c = GetParam();
  setTimeScale(std::max(engineTimeScale(), kSafetyTimeScale));
  sim::SimConfig config = patternConfig(kIdentity, "GER");
  c.fault.fault(config);
  startPatch(config, c.kind);
  const std::vector<uint8_t> target = repairedBlock(kRepaired);
  PatchOutcome outcome;
  std::string kept;
  if (c.operation == Operation::repair) {
    outcome = tool_->checkLanguage(true);
  } else {
    kept = savedBlock(target);
    outcome = tool_->restoreBlock(kept);
  }
  std::vector<uint8_t> flash = sim_->flashBytes(kBlock, kBlockBytes);
  // Whatever the end, the block as it was is kept with its record.
  ASSERT_FALSE(tool_->savedBlockPath().empty());
  EXPECT_EQ(fileBytes(tool_->savedBlockPath()), original_);
  EXPECT_TRUE(std::filesystem::exists(savedBlockRecordPath(tool_->savedBlockPath())));
  std::string wayBack =
      "vkflash patch --restore \"" + (kept.empty() ? tool_->savedBlockPath() : kept) + "\"";
  switch (c.fault.end) {
    case End::written:
      EXPECT_EQ(outcome,
                c.operation == Operation::repair ? PatchOutcome::repaired : PatchOutcome::restored);
      EXPECT_EQ(flash, target);
      EXPECT_EQ(logTexts().back(), "Read back OK");
      EXPECT_EQ(wizardStarts_, c.operation == Operation::repair ? 1 : 0);
      return;
    case End::mayBeBlank:
      EXPECT_EQ(outcome, PatchOutcome::mayBeBlank);
      EXPECT_EQ(flash, std::vector<uint8_t>(kBlockBytes, 0xFF));
      EXPECT_EQ(sim_->eraseCount(), patch::kBlockWriteAttempts);
      EXPECT_NE(logTexts().back().find("The identity block may be blank"), std::string::npos);
      break;
    case End::unverified: {
      EXPECT_EQ(outcome, PatchOutcome::writeUnverified);
      std::vector<uint8_t> spoilt = target;
      spoilt[kSpoiltAddress - kBlock] ^= 0xFF;
      EXPECT_EQ(flash, spoilt);
      EXPECT_EQ(sim_->eraseCount(), patch::kReadBackDifferences);
      EXPECT_NE(logTexts().back().find("read back differs"), std::string::npos);
      break;
    }
  }
  EXPECT_NE(logTexts().back().find(wayBack), std::string::npos) << logTexts().back();
  EXPECT_EQ(tool_->recoveryCommand().rfind(wayBack, 0), 0u) << tool_->recoveryCommand();
  EXPECT_EQ(wizardStarts_, 0);
}

INSTANTIATE_TEST_SUITE_P(Patch, PatchSafety, ::testing::ValuesIn(safetyCases()), caseName);

// Over a serial port the chunk mode used to stay armed after its 512 bytes:
// a line end after "JEXE" started another collection that swallowed the
// erase's echo and answer.
TEST_F(PatchSimTest, LineEndAfterEachChunkLeavesTheEraseAnswerToTheReader) {
  sim::SimConfig config = patternConfig(kIdentity, "GER");
  config.faults.afterBlockEnd = "\r\n";
  startPatch(config, LinkKind::serial);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::repaired);
  EXPECT_EQ(sim_->eraseCount(), 1);
  EXPECT_TRUE(logHas("OK1"));
  EXPECT_FALSE(logHas("Erase not acknowledged"));
}

// The two reads of the block must agree before anything is erased: over
// USB the logo read against the block's first 512 bytes, over a serial port
// a second read of the whole block.
TEST_F(PatchSimTest, ReadsThatDifferStopBeforeTheErase) {
  struct Case {
    LinkKind kind;
    const char* differingRead;
  };
  for (const Case& c : {Case{LinkKind::usb, "20000 200"}, Case{LinkKind::serial, "20000 4000"}}) {
    SCOPED_TRACE(c.differingRead);
    sim::SimConfig config = patternConfig(kIdentity, "GER");
    config.faults.flipReadLine = c.differingRead;
    config.faults.flipReadOffset = 0x10;
    startPatch(config, c.kind);
    EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::readStopped);
    EXPECT_EQ(sim_->eraseCount(), 0);
    EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), original_);
    EXPECT_EQ(logTexts().back(), "Stopped before erase: the two reads of the block differ");
    EXPECT_EQ(wizardStarts_, 0);
    tool_.reset();
    sim_.reset();
  }
}

TEST_F(PatchSimTest, NoIdentityAnswerStopsBeforeAnyErase) {
  sim::SimConfig config = patternConfig(kIdentity, "GER");
  config.faults.cutReadLine = "22800 28";
  config.faults.cutReadKeep = 0;
  startPatch(config, LinkKind::usb);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::readStopped);
  EXPECT_FALSE(tool_->identityAnswered());
  EXPECT_EQ(linesWith("22800 28").size(), 2u);  // asked once more before the repair
  EXPECT_EQ(sim_->eraseCount(), 0);
  EXPECT_TRUE(linesWith("20000 4000").empty());
  EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), original_);
  EXPECT_EQ(logTexts().back(), "Stopped before erase: the identity record was not answered");
}

// A record that parses keeps its kind (NBT stays NBT) and all but its
// three language letters; one that does not gets the whole identity text.
TEST_F(PatchSimTest, TheRepairChangesOnlyTheLanguageOfARecordThatParses) {
  struct Case {
    const char* record;
    const char* written;
  };
  for (const Case& c : {Case{"Lumo 7150 NBT ENG", "Lumo 7150 NBT GER"},
                        Case{"LUMO 7150 WBT ENG", "LUMO 7150 WBT GER"},
                        Case{"Zumo 7150 XBT ENG", "Lumo 7150 WBT GER"}}) {
    SCOPED_TRACE(c.record);
    startPatch(patternConfig(c.record, "GER"), LinkKind::usb);
    EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::repaired);
    EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), repairedBlock(c.written));
    tool_.reset();
    sim_.reset();
  }
}

// `restoreBlock` takes a saved block only with a record that describes it,
// only one that holds an identity record (unless forced) and only this
// unit's (unless forced); a refusal sends no erase.
TEST_F(PatchSimTest, RestoreTakesOnlyThisUnitsBlockWithItsRecord) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>& block, const std::string& path)> spoil;
    bool force;
    PatchOutcome outcome;
  };
  auto rewriteFile = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  auto withRecord = [](std::vector<uint8_t>& block, const std::string& path) {
    writeSavedBlock(path, block, savedBlockRecordOf(block, block));
  };
  const Case cases[] = {
      {"OwnBlock", withRecord, false, PatchOutcome::restored},
      {"NoRecord",
       [](std::vector<uint8_t>& block, const std::string& path) {
         std::ofstream(path, std::ios::binary)
             .write(reinterpret_cast<const char*>(block.data()),
                    static_cast<std::streamsize>(block.size()));
       },
       true, PatchOutcome::restoreRefused},
      {"FileChangedAfterItsRecord",
       [&](std::vector<uint8_t>& block, const std::string& path) {
         withRecord(block, path);
         block[0x10] ^= 1;
         rewriteFile(path, block);
       },
       true, PatchOutcome::restoreRefused},
      {"ShortFile",
       [&](std::vector<uint8_t>& block, const std::string& path) {
         withRecord(block, path);
         block.pop_back();
         rewriteFile(path, block);
       },
       true, PatchOutcome::restoreRefused},
      {"Zeros",
       [&](std::vector<uint8_t>& block, const std::string& path) {
         block.assign(block.size(), 0);
         withRecord(block, path);
       },
       false, PatchOutcome::restoreRefused},
      {"ZerosForced",
       [&](std::vector<uint8_t>& block, const std::string& path) {
         block.assign(block.size(), 0);
         withRecord(block, path);
       },
       true, PatchOutcome::restored},
      {"AnotherUnits",
       [&](std::vector<uint8_t>& block, const std::string& path) {
         block[0x3000] ^= 0x55;
         withRecord(block, path);
       },
       false, PatchOutcome::restoreRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startPatch(patternConfig(kIdentity, "GER"), LinkKind::usb);
    std::vector<uint8_t> block = repairedBlock(kRepaired);
    std::string path = (dir_ / (std::string(c.name) + ".bin")).string();
    c.spoil(block, path);
    EXPECT_EQ(tool_->restoreBlock(path, c.force), c.outcome);
    if (c.outcome == PatchOutcome::restored) {
      EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), block);
      EXPECT_EQ(fileBytes(tool_->savedBlockPath()), original_);
    } else {
      EXPECT_EQ(sim_->eraseCount(), 0);
      EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), original_);
      EXPECT_EQ(logTexts().back().rfind("Restore refused: ", 0), 0u) << logTexts().back();
    }
    tool_.reset();
    sim_.reset();
  }
}

// A block left blank by an earlier failure is restored: its fingerprint
// cannot be compared, and the saved block's record decides.
TEST_F(PatchSimTest, RestoreWritesABlankBlockBack) {
  sim::SimConfig config = patternConfig(kIdentity, "GER");
  std::vector<uint8_t> block(config.initialFlash.begin() + kBlock,
                             config.initialFlash.begin() + kBlock + kBlockBytes);
  std::fill_n(config.initialFlash.begin() + kBlock, kBlockBytes, 0xFF);
  startPatch(config, LinkKind::serial);
  std::string path = (dir_ / "kept.bin").string();
  ASSERT_TRUE(writeSavedBlock(path, block, savedBlockRecordOf(block, block)));
  EXPECT_EQ(tool_->restoreBlock(path), PatchOutcome::restored);
  EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), block);
}

}  // namespace
}  // namespace vk::testing

namespace vk::testing {
namespace {

// The patch tool's own pauses and limits, measured from the handheld's
// side. The nominal values are written out here, so that a changed
// constant fails instead of moving the test along.
struct PatchLimitCase {
  const char* name;
  double timeScale;
  std::function<void(sim::SimConfig&)> fault;
  const char* from;  // the first line containing this
  const char* to;    // the next line containing this, after `from`
  uint32_t nominalMs;
};

constexpr double kLimitLowerFactor = 0.99;
constexpr double kLimitUpperFactor = 2.0;
constexpr double kLimitUpperSlackMs = 300;

const PatchLimitCase kPatchLimits[] = {
    {"PauseBeforeTheBlockRead", 0.1, [](sim::SimConfig&) {}, "rbmc Temp.txt 3dc00 300",
     "rbmc Temp.txt 20000 4000", 1000},
    // An erase never answered: the next erase (the block written again)
    // goes out when the wait has run out.
    {"EraseAnswerLimit", 0.01, [](sim::SimConfig& c) { c.faults.silentFromLine = "erase"; },
     "erase 20000 4000", "erase 20000 4000", 120000},
};

TEST_F(PatchSimTest, PatchPausesAndLimitsLastTheirNominalTime) {
  for (const PatchLimitCase& c : kPatchLimits) {
    SCOPED_TRACE(c.name);
    setTimeScale(std::max(engineTimeScale(), c.timeScale));
    sim::SimConfig config = patternConfig(kIdentity, "GER");
    c.fault(config);
    startPatch(config, LinkKind::usb);
    tool_->checkLanguage(true);
    std::optional<std::chrono::steady_clock::time_point> from, to;
    for (const sim::TimedLine& line : sim_->timedLines()) {
      if (from && !to && line.bytes.find(c.to) != std::string::npos) to = line.receivedAt;
      if (!from && line.bytes.find(c.from) != std::string::npos) from = line.receivedAt;
    }
    ASSERT_TRUE(from && to);
    double measured = wallMs(*to - *from);
    double nominal = wallMs(scaled(c.nominalMs));
    EXPECT_GE(measured, nominal * kLimitLowerFactor);
    EXPECT_LE(measured, nominal * kLimitUpperFactor + kLimitUpperSlackMs);
    tool_.reset();
    sim_.reset();
  }
}

}  // namespace
}  // namespace vk::testing

namespace vk::testing {
namespace {

// The handheld hangs up right after the erase went out: the erase's answer
// never comes, the link is opened again and the block written and read back.
TEST_F(PatchSimTest, ALinkLostAfterTheEraseIsOpenedAgainAndTheBlockWritten) {
  auto closes = std::make_shared<int>(0);
  auto hangUpAfterErase = ScriptedPort::closing([closes](std::string_view bytes) {
    return bytes.find("erase ") != std::string_view::npos && ++*closes == 1;
  });
  startPatch(patternConfig(kIdentity, "GER"), LinkKind::usb, scriptedPorts(hangUpAfterErase));
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::repaired);
  EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), repairedBlock(kRepaired));
  EXPECT_TRUE(logHas("The link closed: opening it again"));
  EXPECT_EQ(linesWith("USB Port Test").size(), 2u);
  EXPECT_EQ(logTexts().back(), "Read back OK");
  EXPECT_EQ(wizardStarts_, 1);
}

}  // namespace
}  // namespace vk::testing

namespace vk::testing {
namespace {

// The record beside the saved block says what the block was, what the
// repair made of it, and which unit it came from (both fingerprint parts).
TEST_F(PatchSimTest, TheSavedBlocksRecordDescribesItAndTheUnit) {
  startPatch(patternConfig(kIdentity, "GER"), LinkKind::usb);
  ASSERT_EQ(tool_->checkLanguage(true), PatchOutcome::repaired);
  SavedBlockRecord record;
  std::string problem;
  std::optional<std::vector<uint8_t>> block =
      loadSavedBlock(tool_->savedBlockPath(), &record, &problem);
  ASSERT_TRUE(block) << problem;
  EXPECT_EQ(*block, original_);
  EXPECT_EQ(record.address, kBlock);
  EXPECT_EQ(record.length, kBlockBytes);
  EXPECT_EQ(record.fingerprint.identityBlock, identityBlockDigest(original_));
  std::vector<uint8_t> oemRead = sim_->flashBytes(patch::kOemFirstOffset, patch::kOemReadLength);
  EXPECT_EQ(record.fingerprint.oemBlock, oemBlockDigest(oemRead));
  EXPECT_FALSE(record.fingerprint.oemBlock.empty());
  EXPECT_EQ(record.identityBefore, kIdentity);
  EXPECT_EQ(record.identityAfter, kRepaired);
}

}  // namespace
}  // namespace vk::testing
