// The unit fingerprint: the identity text never changes it, any other byte
// of the identity block or of the OEM block does, and a part only one side
// has is not compared.
#include "flash/unit_fingerprint.h"

#include <gtest/gtest.h>

#include <string>

namespace vk {
namespace {

std::vector<uint8_t> patternBlock(uint8_t seed) {
  std::vector<uint8_t> block(kUnitIdentityBlockBytes);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13 + seed);
  return block;
}

std::vector<uint8_t> oemRead(const std::string& code) {
  std::vector<uint8_t> read(kUnitOemReadBytes, 0);
  std::string text = code + "JEX OEM";
  std::copy(text.begin(), text.end(), read.begin() + 0x40);
  return read;
}

void put(std::vector<uint8_t>& block, uint32_t offset, const std::string& text) {
  std::copy(text.begin(), text.end(), block.begin() + offset);
}

TEST(UnitFingerprint, IdentityTextIsMaskedAndEveryOtherByteCounts) {
  std::vector<uint8_t> block = patternBlock(1);
  put(block, kUnitIdentityTextOffset, "Lumo 7150 NBT ENG");
  std::string digest = identityBlockDigest(block);
  ASSERT_EQ(digest.size(), 64u);

  std::vector<uint8_t> repaired = block;
  put(repaired, kUnitIdentityTextOffset, "Lumo 7150 WBT GER");
  EXPECT_EQ(identityBlockDigest(repaired), digest);

  // The bytes right around the masked text are the unit's own.
  for (uint32_t offset :
       {0u, kUnitIdentityTextOffset - 1, kUnitIdentityTextOffset + kUnitIdentityTextBytes,
        kUnitIdentityBlockBytes - 1}) {
    std::vector<uint8_t> other = block;
    other[offset] ^= 0x01;
    EXPECT_NE(identityBlockDigest(other), digest) << "offset " << offset;
  }
  EXPECT_EQ(identityBlockDigest(std::vector<uint8_t>(kUnitIdentityBlockBytes - 1)), "");
}

TEST(UnitFingerprint, OemPartNeedsAWholeReadWithTheMarker) {
  EXPECT_EQ(oemBlockDigest(oemRead("GER")).size(), 64u);
  EXPECT_NE(oemBlockDigest(oemRead("GER")), oemBlockDigest(oemRead("ENG")));
  EXPECT_EQ(oemBlockDigest(std::vector<uint8_t>(kUnitOemReadBytes, 0xFF)), "");
  std::vector<uint8_t> shortRead = oemRead("GER");
  shortRead.pop_back();
  EXPECT_EQ(oemBlockDigest(shortRead), "");
}

TEST(UnitFingerprint, OffsetsFollowTheScanOrder) {
  std::vector<uint32_t> offsets = oemBlockOffsets();
  ASSERT_EQ(offsets.size(), 88u);
  EXPECT_EQ(offsets[0], 0x3DC00u);
  EXPECT_EQ(offsets[1], 0x30000u);
  EXPECT_EQ(offsets[2], 0x30300u);
  EXPECT_EQ(offsets.back(), 0x40200u);
}

struct MatchCase {
  const char* name;
  UnitFingerprint a;
  UnitFingerprint b;
  FingerprintMatch expected;
};

TEST(UnitFingerprint, ComparisonTable) {
  const std::string i1 = identityBlockDigest(patternBlock(1));
  const std::string i2 = identityBlockDigest(patternBlock(2));
  const std::string o1 = oemBlockDigest(oemRead("GER"));
  const std::string o2 = oemBlockDigest(oemRead("ENG"));
  const MatchCase cases[] = {
      {"BothPartsAgree", {i1, o1}, {i1, o1}, FingerprintMatch::same},
      {"OemReadOnOneSideOnly", {i1, o1}, {i1, ""}, FingerprintMatch::same},
      {"IdentityDiffers", {i1, o1}, {i2, o1}, FingerprintMatch::other},
      {"OemDiffers", {i1, o1}, {i1, o2}, FingerprintMatch::other},
      {"IdentityDiffersWithoutOem", {i1, ""}, {i2, ""}, FingerprintMatch::other},
      {"IdentityMissing", {"", o1}, {i1, o1}, FingerprintMatch::unknown},
      {"NothingRead", {}, {}, FingerprintMatch::unknown},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(compareFingerprints(c.a, c.b), c.expected) << c.name;
    EXPECT_EQ(compareFingerprints(c.b, c.a), c.expected) << c.name << " (swapped)";
  }
}

}  // namespace
}  // namespace vk
