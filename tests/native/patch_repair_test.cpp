// The identity block repair against the virtual handheld: the block read
// over USB (16 KB and the logo read) or a serial port (32 chunks), saved,
// rewritten with the identity text, and nothing erased unless the whole
// block came in framed.
#include "native/patch_fixture.h"

namespace vk::testing {
namespace {

struct RepairCase {
  const char* name;
  LinkKind kind;
  bool strayBytes;  // line noise with zero bytes before every answer
  std::vector<std::string> log;
};

void PrintTo(const RepairCase& c, std::ostream* os) {
  *os << c.name;
}

class PatchRepair : public PatchSimTest, public ::testing::WithParamInterface<RepairCase> {};

std::vector<std::string> serialLog() {
  std::vector<std::string> log = {"Begin checking...", "different..."};
  for (int k = 0; k < 32; ++k) log.insert(log.end(), {"Compare OK", "ok7", "2"});
  return log;
}

TEST_P(PatchRepair, RewritesTheIdentityBlockByteForByte) {
  sim::SimConfig config = patternConfig("Lumo 7150 WBT ENG", "GER");
  config.faults.strayBytes = GetParam().strayBytes;
  startPatch(config, GetParam().kind);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::repaired);

  EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), repairedBlock("Lumo 7150 WBT GER"));
  EXPECT_EQ(sim_->eraseCount(), 1);
  EXPECT_EQ(linesWith("erase"), std::vector<std::string>{"erase 20000 4000\r"});
  EXPECT_EQ(wizardStarts_, 1);
  EXPECT_TRUE(state_.stopRequested);
  // The block as read is kept beside the log, and the log names it.
  EXPECT_EQ(fileBytes(tool_->savedBlockPath()), original_);
  std::string savedName = std::filesystem::path(tool_->savedBlockPath()).filename().string();
  std::vector<std::string> texts = logTexts();
  std::vector<std::string> expected = GetParam().log;
  expected.push_back("Saved block " + savedName);
  if (GetParam().kind == LinkKind::serial) expected.push_back("ok8");
  expected.insert(expected.end(), {"OK1", "OK2", "Read back OK"});
  EXPECT_EQ(texts, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patch, PatchRepair,
    ::testing::Values(RepairCase{"Usb",
                                 LinkKind::usb,
                                 false,
                                 {"Begin checking...", "different...", "Compare OK", "OK5", "1",
                                  "Compare OK", "OK6", "OK3"}},
                      RepairCase{"UsbAfterLineNoise",
                                 LinkKind::usb,
                                 true,
                                 {"Begin checking...", "different...", "Compare OK", "OK5", "1",
                                  "Compare OK", "OK6", "OK3"}},
                      RepairCase{"Serial", LinkKind::serial, false, serialLog()}));

TEST_F(PatchSimTest, SerialChunksAreReadInOrderWithTheirPauses) {
  startPatch(patternConfig("Lumo 7150 WBT ENG", "GER"), LinkKind::serial);
  ASSERT_EQ(tool_->checkLanguage(true), PatchOutcome::repaired);
  std::vector<std::string> chunks = linesWith(" 200\r");
  ASSERT_EQ(chunks.size(), 32u);
  for (uint32_t k = 0; k < 32; ++k) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "rbmc Temp.txt %x 200\r", kBlock + k * 0x200);
    EXPECT_EQ(chunks[k], expected);
  }
  // Between two chunk requests: the mode's start, mark and end pauses and
  // the pause before the next command.
  auto first = lineTime("20000 200");
  auto second = lineTime("20200 200");
  ASSERT_TRUE(first && second);
  const uint32_t chunkPauses = patch::kModeStartPauseMs + patch::kMarkFoundPauseMs +
                               patch::kBlockDonePauseMs + patch::kBeforeBlockReadMs;
  EXPECT_GE(wallMs(*second - *first), wallMs(scaled(chunkPauses)) * kPauseLowerFactor);
  auto erase = lineTime("erase 20000 4000");
  auto write = lineTime("wdata 20000 4000");
  ASSERT_TRUE(erase && write);
  EXPECT_GE(wallMs(*write - *erase), wallMs(scaled(patch::kBeforeWdataMs)) * kPauseLowerFactor);
}

TEST_F(PatchSimTest, UsbBlockReadTakesItsFixedPauses) {
  startPatch(patternConfig("Lumo 7150 WBT ENG", "GER"), LinkKind::usb);
  ASSERT_EQ(tool_->checkLanguage(true), PatchOutcome::repaired);
  auto block = lineTime("20000 4000");
  auto logo = lineTime("20000 200");
  ASSERT_TRUE(block && logo);
  // 96 early pauses, the mode's start, mark and two end pauses, the pause
  // before the logo command, and one pause per byte.
  const uint32_t pauses = patch::kEarlyReads * patch::kEarlyReadPauseMs + patch::kModeStartPauseMs +
                          patch::kMarkFoundPauseMs + 2 * patch::kBlockDonePauseMs +
                          patch::kBeforeBlockReadMs + patch::kBlockBytes * patch::kModeReadPauseMs;
  EXPECT_GE(wallMs(*logo - *block), wallMs(scaled(pauses)) * kPauseLowerFactor);
}

// Every way the block can fail to come in whole and framed stops the repair
// before the erase; the wizard is not started.
struct StopCase {
  const char* name;
  LinkKind kind;
  std::function<void(sim::Faults&)> fault;
  const char* logLine;  // the log's last text
  // The long time-outs run shortened unless a whole 16 KB read precedes
  // them: its one-byte reads cannot get faster than the system's shortest
  // sleep, so shortened, the block wait would run out first.
  bool shortened = true;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class PatchStopsBeforeErase : public PatchSimTest,
                              public ::testing::WithParamInterface<StopCase> {};

TEST_P(PatchStopsBeforeErase, AndNothingIsWritten) {
  if (GetParam().shortened) shortenTime();
  sim::SimConfig config = patternConfig("Lumo 7150 WBT ENG", "GER");
  GetParam().fault(config.faults);
  startPatch(config, GetParam().kind);
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::readStopped);
  EXPECT_EQ(sim_->eraseCount(), 0);
  EXPECT_TRUE(linesWith("erase").empty());
  EXPECT_TRUE(linesWith("wdata").empty());
  EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), original_);
  EXPECT_EQ(wizardStarts_, 0);
  ASSERT_FALSE(logTexts().empty());
  EXPECT_EQ(logTexts().back(), GetParam().logLine);
}

constexpr char kUnframed[] = "Stopped before erase: the block was not followed by JEXE";

INSTANTIATE_TEST_SUITE_P(
    Patch, PatchStopsBeforeErase,
    ::testing::Values(StopCase{"UsbBlockUnanswered", LinkKind::usb,
                               [](sim::Faults& f) { f.silentFromLine = "20000 4000"; },
                               "Get data Time out"},
                      StopCase{"UsbBlockCut", LinkKind::usb,
                               [](sim::Faults& f) {
                                 f.cutReadLine = "20000 4000";
                                 f.cutReadKeep = 5000;
                               },
                               "Get data Time out"},
                      StopCase{"UsbBlockWithoutEndToken", LinkKind::usb,
                               [](sim::Faults& f) {
                                 f.cutReadLine = "20000 4000";
                                 f.cutReadKeep = 0x4000;
                               },
                               kUnframed, false},
                      StopCase{"UsbLogoUnanswered", LinkKind::usb,
                               [](sim::Faults& f) { f.silentFromLine = "20000 200"; },
                               "Get Logo Time out", false},
                      StopCase{"UsbLogoWithoutEndToken", LinkKind::usb,
                               [](sim::Faults& f) {
                                 f.cutReadLine = "20000 200";
                                 f.cutReadKeep = 0x200;
                               },
                               kUnframed, false},
                      StopCase{"SerialChunk17Unanswered", LinkKind::serial,
                               [](sim::Faults& f) { f.silentFromLine = "22000 200"; },
                               "Get chunk Time out"},
                      StopCase{"SerialChunk17Cut", LinkKind::serial,
                               [](sim::Faults& f) {
                                 f.cutReadLine = "22000 200";
                                 f.cutReadKeep = 100;
                               },
                               "Get chunk Time out"},
                      StopCase{"SerialLastChunkWithoutEndToken", LinkKind::serial,
                               [](sim::Faults& f) {
                                 f.cutReadLine = "23e00 200";
                                 f.cutReadKeep = 0x200;
                               },
                               kUnframed}));

// The bootloader counts the block's bytes: a slice whose write failed is
// sent again, so the frame stays whole and the count ends where it should.
TEST_F(PatchSimTest, AFailedDataWriteIsSentAgainSoTheFrameStaysCounted) {
  std::string written;
  auto slices = std::make_shared<int>(0);
  auto failEighthSlice = ScriptedPort::failing([slices](std::string_view bytes) {
    return bytes.size() == patch::kWriteSliceBytes && ++*slices == 8;
  });
  startPatch(patternConfig("Lumo 7150 WBT ENG", "GER"), LinkKind::usb,
             scriptedPorts(failEighthSlice, &written));
  EXPECT_EQ(tool_->checkLanguage(true), PatchOutcome::repaired);
  std::vector<uint8_t> block = repairedBlock("Lumo 7150 WBT GER");
  size_t failure = written.find("<failed>");
  ASSERT_NE(failure, std::string::npos);
  EXPECT_EQ(written.substr(failure + 8, patch::kWriteSliceBytes),
            std::string(block.begin() + 7 * patch::kWriteSliceBytes,
                        block.begin() + 8 * patch::kWriteSliceBytes));
  EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), block);
  EXPECT_EQ(sim_->eraseCount(), 1);
  EXPECT_EQ(wizardStarts_, 1);
  EXPECT_TRUE(logHas("A data write failed: sending it again"));
  EXPECT_EQ(logTexts().back(), "Read back OK");
}

}  // namespace
}  // namespace vk::testing
