// The operations below the command line, driven directly against the
// virtual handheld: no options, no terminal, no exit codes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "flash/chunk_sinks.h"
#include "flash/rom_image.h"
#include "flash/sha256.h"
#include "native/engine_fixture.h"
#include "operations/backup_restore.h"
#include "operations/backup_taking.h"
#include "operations/flash_read_session.h"
#include "operations/resume_record.h"

namespace vk::testing {
namespace {

// What an operation reported, in order.
class RecordingReadObserver : public ReadObserver {
 public:
  void stage(std::string_view text) override { events.push_back("stage " + std::string(text)); }
  void readBegins(uint64_t total) override { events.push_back("read " + std::to_string(total)); }
  void readAdvances(uint64_t done, uint64_t) override { lastDone = done; }
  void readEnds(bool complete) override { events.push_back(complete ? "read whole" : "read cut"); }
  void writeBegins(uint64_t total) override {
    events.push_back("write " + std::to_string(total));
    if (onWrite) onWrite();
  }
  void writeEnds() override { events.push_back("write ends"); }

  std::vector<std::string> events;
  uint64_t lastDone = 0;
  std::function<void()> onWrite;
};

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

class OperationsTest : public EngineTest {
 protected:
  // A session on the virtual handheld, identified.
  void openSession() {
    startSim();
    session_ = std::make_unique<FlashReadSession>(state_, ui_, observer_, reads_);
    ASSERT_EQ(session_->open(linkOptions()), SessionOpening::identified);
  }
  void TearDown() override {
    session_.reset();
    EngineTest::TearDown();
  }

  // A backup file of `ranges` holding `fill` bytes, with its record for the
  // handheld's model.
  std::string makeBackup(const std::vector<FlashRange>& ranges, uint8_t fill) {
    std::string path = (dir_ / "made.bin").string();
    BackupSidecar sidecar;
    std::vector<uint8_t> data;
    for (const FlashRange& range : ranges) {
      std::vector<uint8_t> bytes(range.length, fill);
      sidecar.ranges.push_back(
          {range.address, range.length, sha256Hex(bytes.data(), bytes.size())});
      data.insert(data.end(), bytes.begin(), bytes.end());
    }
    sidecar.identity = session_->device();
    sidecar.date = utcNow();
    writeFile(path, data);
    std::ofstream(sidecarPathFor(path)) << sidecarText(sidecar);
    return path;
  }

  RecordingReadObserver reads_;
  std::unique_ptr<FlashReadSession> session_;
};

TEST_F(OperationsTest, SessionIdentifiesTheHandheldAndReadsWhatItsFlashHolds) {
  openSession();
  EXPECT_EQ(session_->device().modelId, "Zq Lumo q7150");
  const FlashRange range{0x20000, 0x9000};  // two whole chunks and a part
  std::string out = (dir_ / "read.bin").string();
  {
    FileSink sink(out, false);
    ReadResult result = session_->read(range, sink);
    EXPECT_TRUE(result.complete);
  }
  EXPECT_EQ(fileBytes(out), sim_->flashBytes(range.address, range.length));
  EXPECT_EQ(reads_.events, (std::vector<std::string>{"read 36864", "read whole"}));
  EXPECT_EQ(reads_.lastDone, range.length);
}

TEST_F(OperationsTest, SessionWithoutAHandheldEndsWithoutALink) {
  FlashReadSession session(state_, ui_, observer_, reads_);
  LinkOptions options;
  options.ports = {{(dir_ / "no-such-port").string(), LinkKind::usb}};
  EXPECT_EQ(session.open(options), SessionOpening::noLink);
  EXPECT_FALSE(usable(SessionOpening::noLink));
}

TEST_F(OperationsTest, BackupHoldsTheFlashAndItsRecordCatchesAChangedByte) {
  openSession();
  std::vector<FlashRange> ranges = backupRanges(kStartBlockFileOffset + 0x8000, -1);
  ASSERT_EQ(ranges.size(), 2u);
  std::string out = (dir_ / "backup.bin").string();
  BackupResult backup = takeBackup(session_->source(), reads_, session_->device(), ranges, out);
  ASSERT_TRUE(backup.complete) << backup.error;

  std::vector<uint8_t> expected = sim_->flashBytes(ranges[0].address, ranges[0].length);
  std::vector<uint8_t> erased = sim_->flashBytes(ranges[1].address, ranges[1].length);
  expected.insert(expected.end(), erased.begin(), erased.end());
  EXPECT_EQ(fileBytes(out), expected);
  std::string problem;
  std::optional<BackupSidecar> record = loadSidecar(out, &problem);
  ASSERT_TRUE(record) << problem;
  EXPECT_EQ(record->identity.modelId, "Zq Lumo q7150");
  EXPECT_EQ(checkBackupData(out, *record), "");

  expected[0x10] ^= 0x01;
  writeFile(out, expected);
  EXPECT_NE(checkBackupData(out, *record), "");
  EXPECT_FALSE(checkBackupForRestore(out, -1).sidecar);
}

TEST_F(OperationsTest, RestoreRefusesARecordItMayNotWriteOrAnotherModel) {
  openSession();
  struct Case {
    const char* name;
    FlashRange range;
    int flashMB;
  };
  const Case cases[] = {
      {"below the erase start", {0x1c000, 0x4000}, -1},
      {"past the flash", {0x3fc000, 0x8000}, 4},
  };
  for (const Case& c : cases) {
    std::string path = makeBackup({c.range}, 0x5A);
    CheckedBackup checked = checkBackupForRestore(path, c.flashMB);
    EXPECT_FALSE(checked.sidecar) << c.name;
    EXPECT_NE(checked.problem, "") << c.name;
  }
  std::string path = makeBackup({{0x24000, 0x4000}}, 0x5A);
  CheckedBackup checked = checkBackupForRestore(path, 4);
  ASSERT_TRUE(checked.sidecar) << checked.problem;
  EXPECT_EQ(modelMismatch(*checked.sidecar, session_->device()), "");
  DeviceIdentity other = session_->device();
  other.modelId = "Lumo 7100";
  EXPECT_EQ(modelMismatch(*checked.sidecar, other),
            "the backup is of a \"Zq Lumo q7150\", the handheld is a \"Lumo 7100\"");
}

TEST_F(OperationsTest, RestoreWritesTheBackupAndReadsItBack) {
  openSession();
  const FlashRange range{0x24000, 0x28000};  // two blocks
  std::string path = makeBackup({range}, 0x5A);
  CheckedBackup checked = checkBackupForRestore(path, -1);
  ASSERT_TRUE(checked.sidecar) << checked.problem;
  RestoreResult result =
      restoreBackup(session_->engine(), session_->source(), reads_, path, *checked.sidecar);
  EXPECT_EQ(result.outcome, RestoreOutcome::restored) << result.problem;
  EXPECT_EQ(sim_->flashBytes(range.address, range.length),
            std::vector<uint8_t>(range.length, 0x5A));
}

TEST_F(OperationsTest, RestoreStoppedBetweenBlocksIsInterruptedNotFailed) {
  openSession();
  const FlashRange range{0x24000, 0x28000};  // two blocks: the stop falls between them
  std::string path = makeBackup({range}, 0x5A);
  CheckedBackup checked = checkBackupForRestore(path, -1);
  ASSERT_TRUE(checked.sidecar) << checked.problem;
  reads_.onWrite = [this] { session_->engine().requestStopBetweenBlocks(); };
  RestoreResult result =
      restoreBackup(session_->engine(), session_->source(), reads_, path, *checked.sidecar);
  EXPECT_EQ(result.outcome, RestoreOutcome::interrupted);
  EXPECT_EQ(result.problem, "");
  // The first block went in whole; the second was never sent.
  EXPECT_EQ(sim_->flashBytes(range.address, 0x20000), std::vector<uint8_t>(0x20000, 0x5A));
  EXPECT_EQ(sim_->flashBytes(range.address + 0x20000, 0x8000), std::vector<uint8_t>(0x8000, 0xFF));
}

TEST_F(OperationsTest, ResumeRecordNamesItsImageUntilItIsDroppedOrTheImageGoes) {
  std::unique_ptr<SettingsStore> store = makePlatformSettingsStore((dir_ / "settings").string());
  SilentUi ui;
  EXPECT_EQ(rememberedImage(store.get()).found, RememberedImage::Found::nothing);

  std::string image = makeImage(0x10000);
  WizardState state;
  state.imagePath = image;
  keepResumeRecord(state, ui, store.get());
  RememberedImage remembered = rememberedImage(store.get());
  EXPECT_EQ(remembered.found, RememberedImage::Found::image);
  EXPECT_EQ(remembered.path, image);

  std::filesystem::remove(image);
  EXPECT_EQ(rememberedImage(store.get()).found, RememberedImage::Found::gone);
  dropResumeRecord(state, ui, store.get());
  EXPECT_EQ(rememberedImage(store.get()).found, RememberedImage::Found::nothing);
}

}  // namespace
}  // namespace vk::testing
