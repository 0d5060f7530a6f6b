// Flash numbers and ranges as the user gives them, and the backup's record:
// written, read back and checked against its data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash/sha256.h"
#include "operations/backup_sidecar.h"
#include "operations/flash_range.h"
#include "portable/image_test_support.h"

namespace vk::cli {
namespace {

TEST(FlashNumber, HexadecimalWithPrefixOrDecimal) {
  const struct {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"0x20000", 0x20000u},
      {"0X4000", 0x4000u},
      {"131072", 131072u},
      {"0", 0u},
      {"0xffffffff", UINT32_MAX},
      {"4294967295", UINT32_MAX},
      {"4294967296", {}},
      {"0x100000000", {}},
      {"20000h", {}},
      {"0x", {}},
      {"", {}},
      {"-1", {}},
      {" 12", {}},
      {"0x2g", {}},
      {"1e3", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseFlashNumber(c.text), c.value) << c.text;
}

TEST(FlashNumber, RangeMustHaveBytesAndEndInsideTheFlash) {
  const struct {
    FlashRange range;
    int flashMB;
    bool fits;
  } cases[] = {
      {{0x20000, 0x4000}, 64, true},
      {{0x3ffffff, 1}, 64, true},             // the last byte
      {{0x3ffffff, 2}, 64, false},            // one past it
      {{0x4000000, 1}, 64, false},            // starts past it
      {{0x20000, 0}, 64, false},              // nothing to read
      {{UINT32_MAX, UINT32_MAX}, -1, false},  // no 32-bit wrap
      {{0x8000000, 0x1000}, -1, true},        // without --flash-mb: the largest flash
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rangeProblem(c.range, c.flashMB).empty(), c.fits)
        << hexAddress(c.range.address) << "+" << hexAddress(c.range.length);
  }
}

class BackupSidecarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    test::writeBytes(dataPath, data);
    sidecar.ranges = {{0x20000, 0x40, sha256Hex(data.data(), 0x40)},
                      {0x24000, 0x60, sha256Hex(data.data() + 0x40, 0x60)}};
    sidecar.identity.setModelId("Lumo 7150");
    sidecar.identity.setBootloaderKind("NBT");
    sidecar.identity.setLanguageCode("ENG");
    sidecar.date = "2026-12-13T02:40:00Z";
    sidecar.fingerprint.identityBlock = sha256Hex(data.data(), 1);
  }

  test::ScratchDir dir;
  std::string dataPath = dir.file("backup.bin");
  std::vector<uint8_t> data = std::vector<uint8_t>(0xA0);
  BackupSidecar sidecar;
};

TEST_F(BackupSidecarTest, TextReadsBackAsWritten) {
  std::string problem;
  std::optional<BackupSidecar> back = parseSidecar(sidecarText(sidecar), &problem);
  ASSERT_TRUE(back) << problem;
  ASSERT_EQ(back->ranges.size(), 2u);
  EXPECT_EQ(back->ranges[1].address, 0x24000u);
  EXPECT_EQ(back->ranges[1].length, 0x60u);
  EXPECT_EQ(back->ranges[1].sha256, sidecar.ranges[1].sha256);
  EXPECT_EQ(back->identity.modelId, "Lumo 7150");
  EXPECT_EQ(back->identity.languageCode, "ENG");
  EXPECT_EQ(back->date, sidecar.date);
  EXPECT_EQ(back->fingerprint.identityBlock, sidecar.fingerprint.identityBlock);
  EXPECT_EQ(back->fingerprint.oemBlock, "");
  EXPECT_EQ(checkBackupData(dataPath, *back), "");
}

// A record written before backups carried the unit's fingerprint still loads,
// with the fingerprint left empty (the unit cannot be checked).
TEST_F(BackupSidecarTest, ARecordWithoutAFingerprintLoadsWithItEmpty) {
  sidecar.fingerprint = {};
  const std::string text = sidecarText(sidecar);
  ASSERT_EQ(text.find("fingerprint"), std::string::npos);
  std::string problem;
  std::optional<BackupSidecar> back = parseSidecar(text, &problem);
  ASSERT_TRUE(back) << problem;
  EXPECT_EQ(back->fingerprint.identityBlock, "");
  EXPECT_EQ(back->ranges.size(), 2u);
}

TEST_F(BackupSidecarTest, UnusableRecordsAreRefused) {
  const std::string good = sidecarText(sidecar);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string texts[] = {
      "{",
      "[]",
      replaced(kSidecarFormat, "vkflash-backup 2"),
      replaced("\"0x24000\"", "\"24000h\""),
      replaced("\"0x60\"", "\"0x0\""),
      replaced(sidecar.ranges[0].sha256, "abc"),
      replaced("\"ranges\"", "\"rangez\""),
      replaced(sidecar.fingerprint.identityBlock, "not a digest"),
  };
  for (const std::string& text : texts) {
    std::string problem;
    EXPECT_FALSE(parseSidecar(text, &problem)) << text;
    EXPECT_FALSE(problem.empty()) << text;
  }
}

TEST_F(BackupSidecarTest, DataThatDoesNotMatchIsNamed) {
  BackupSidecar longer = sidecar;
  longer.ranges[1].length = 0x61;
  EXPECT_NE(checkBackupData(dataPath, longer).find("holds 160 bytes"), std::string::npos);

  std::vector<uint8_t> changed = data;
  changed[0x50] ^= 1;
  test::writeBytes(dataPath, changed);
  EXPECT_NE(checkBackupData(dataPath, sidecar).find("0x00024000-0x0002405F"), std::string::npos);

  EXPECT_NE(checkBackupData(dir.file("missing.bin"), sidecar).find("cannot read"),
            std::string::npos);
}

}  // namespace
}  // namespace vk::cli
