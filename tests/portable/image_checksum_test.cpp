#include "flash/image_checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "flash/image_builder.h"
#include "flash/rom_image.h"
#include "image_test_support.h"

namespace vk {
namespace {

using test::ScratchDir;

uint64_t naiveSum(const uint8_t* data, size_t count) {
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += data[i] & 0xFE;
  return sum;
}

TEST(MaskedSum, EveryFormAgreesWithTheDefinition) {
  std::mt19937 random(12345);
  std::vector<uint8_t> data(70000);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  // Every start alignment and tail length around the vector and word widths,
  // plus runs long enough to fold the portable form's 16-bit lanes.
  const size_t lengths[] = {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 1023, 2049, 65536};
  std::vector<MaskedSumForm> forms = maskedSumForms();
  forms.push_back({"chosen", sumMaskedBytes});
  for (const MaskedSumForm& form : forms) {
    for (size_t offset = 0; offset < 32; ++offset) {
      for (size_t length : lengths) {
        EXPECT_EQ(form.sum(data.data() + offset, length), naiveSum(data.data() + offset, length))
            << form.name << " " << offset << "+" << length;
      }
    }
  }
}

TEST(MaskedSum, AllOnesDoesNotOverflow) {
  std::vector<uint8_t> data(1 << 20, 0xFF);
  for (const MaskedSumForm& form : maskedSumForms()) {
    EXPECT_EQ(form.sum(data.data(), data.size()), uint64_t{0xFE} << 20) << form.name;
  }
}

class ImageChecksum : public testing::Test {
 protected:
  std::string build(const ImageRecipe& recipe, const std::string& name = "rom.nbf") {
    std::string path = dir.file(name);
    EXPECT_EQ(buildImage(path, recipe), BuildStatus::ok);
    return path;
  }
  ScratchDir dir;
};

TEST_F(ImageChecksum, GeneratedImagesAreValidUnlessAskedOtherwise) {
  for (uint64_t size : {uint64_t{32}, uint64_t{33}, uint64_t{4099}, uint64_t{1048576 + 3}}) {
    ImageRecipe recipe = test::smallImage();
    recipe.totalSize = size;
    std::string path = build(recipe);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_TRUE(computeImageChecksum(path).valid()) << size;
    recipe.badChecksum = true;
    build(recipe);
    ChecksumResult bad = computeImageChecksum(path);
    EXPECT_TRUE(bad.opened);
    EXPECT_NE(bad.stored, bad.computed) << size;
    EXPECT_FALSE(bad.valid()) << size;
  }
}

TEST_F(ImageChecksum, ComputedSumFollowsTheByteRule) {
  std::string path = build(test::smallImage());
  std::vector<uint8_t> bytes = test::readBytes(path);
  uint64_t expected = naiveSum(bytes.data(), kChecksummedHeaderBytes) +
                      naiveSum(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize);
  ChecksumResult result = computeImageChecksum(path);
  EXPECT_EQ(result.computed, static_cast<uint16_t>(expected));
  EXPECT_EQ(result.stored, result.computed);
}

struct BitFlip {
  size_t offset;
  bool fromEnd;  // offset counts back from the last byte
  uint8_t bits;
  bool staysValid;
};

TEST_F(ImageChecksum, OnlyTheSummedBitsMatter) {
  const BitFlip flips[] = {
      // Header bytes 22-25, 30 and 31 are never summed.
      {22, false, 0x40, true},
      {23, false, 0x02, true},
      {24, false, 0x80, true},
      {25, false, 0x04, true},
      {30, false, 0x10, true},
      {31, false, 0x01, true},
      // The lowest bit of a summed byte is masked away...
      {0, false, 0x01, true},
      {21, false, 0x01, true},
      {32, false, 0x01, true},
      {0, true, 0x01, true},
      // ...any other bit counts: header, skip area, body, last byte.
      {0, false, 0x02, false},
      {21, false, 0x80, false},
      {32, false, 0x02, false},
      {1000, false, 0x10, false},
      {0, true, 0x40, false},
  };
  for (const BitFlip& flip : flips) {
    std::string path = build(test::smallImage());
    std::vector<uint8_t> bytes = test::readBytes(path);
    size_t offset = flip.fromEnd ? bytes.size() - 1 - flip.offset : flip.offset;
    bytes[offset] ^= flip.bits;
    test::writeBytes(path, bytes);
    EXPECT_EQ(computeImageChecksum(path).valid(), flip.staysValid)
        << "byte " << offset << " bits " << int(flip.bits);
  }
}

TEST_F(ImageChecksum, NonHexChecksumTextMakesTheImageInvalid) {
  const struct {
    const char* text;  // written at byte 26
    const char* readAs;
  } cases[] = {{"1G2B", "1G2B"}, {"-1A2", "-"}, {"zz--", "zz"}, {" 1A2", " 1A2"}};
  for (const auto& c : cases) {
    std::string path = build(test::smallImage());
    test::patchBytes(path, kChecksumOffset, c.text);
    ChecksumResult result = computeImageChecksum(path);
    EXPECT_TRUE(result.opened) << c.text;
    EXPECT_FALSE(result.storedIsHex) << c.text;
    EXPECT_EQ(result.checksumText, c.readAs);
    EXPECT_FALSE(result.valid()) << c.text;
  }
}

TEST_F(ImageChecksum, ShortChecksumTextIsReadUpToTheHyphen) {
  std::string path = build(test::smallImage());
  ChecksumResult good = computeImageChecksum(path);
  // Write the same value with three digits and a hyphen, e.g. "0ABC" -> "ABC-".
  char digits[8];
  std::snprintf(digits, sizeof digits, "%X-", static_cast<unsigned>(good.computed));
  test::patchBytes(path, kChecksumOffset, digits);
  ChecksumResult result = computeImageChecksum(path);
  EXPECT_EQ(result.checksumText, std::string(digits).substr(0, std::strlen(digits) - 1));
  EXPECT_TRUE(result.valid());
}

TEST_F(ImageChecksum, UnreadableFilesAreReportedAsNotOpened) {
  std::filesystem::create_directory(dir.file("folder.nbf"));
  test::writeBytes(dir.file("empty.nbf"), {});
  test::writeBytes(dir.file("short.nbf"), std::vector<uint8_t>(kHeaderSize - 1, '1'));
  for (const char* name : {"missing.nbf", "folder.nbf", "empty.nbf", "short.nbf"}) {
    ChecksumResult result = computeImageChecksum(dir.file(name));
    EXPECT_FALSE(result.opened) << name;
    EXPECT_FALSE(result.valid()) << name;
  }
}

TEST_F(ImageChecksum, HeaderOnlyFileSumsItsHeader) {
  test::writeBytes(dir.file("header.nbf"), std::vector<uint8_t>(kHeaderSize, 0));
  ChecksumResult result = computeImageChecksum(dir.file("header.nbf"));
  EXPECT_TRUE(result.opened);
  EXPECT_EQ(result.checksumText, "");  // a zero byte ends the text: empty reads as 0
  EXPECT_TRUE(result.valid());
}

TEST(ImageContent, GeneratedBytesCanBeRecomputedAtAnyOffset) {
  ScratchDir dir;
  ImageRecipe recipe = test::smallImage();
  recipe.seed = 99;
  ASSERT_EQ(buildImage(dir.file("rom.nbf"), recipe), BuildStatus::ok);
  std::vector<uint8_t> file = test::readBytes(dir.file("rom.nbf"));
  for (size_t offset : {size_t{32}, size_t{33}, size_t{37}, size_t{1000}}) {
    std::vector<uint8_t> expected(file.size() - offset);
    fillImageContent(recipe.seed, offset, expected.data(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + offset)) << offset;
  }
  std::vector<uint8_t> otherSeed(64);
  fillImageContent(recipe.seed + 1, 64, otherSeed.data(), otherSeed.size());
  EXPECT_FALSE(std::equal(otherSeed.begin(), otherSeed.end(), file.begin() + 64));
}

TEST(ImageBuilder, RefusesWhatCannotBeAnImage) {
  ScratchDir dir;
  ImageRecipe tooLongModel = test::smallImage("Zq Lumo q7150X");
  ImageRecipe tooLongLanguage = test::smallImage("Zq Lumo q7150", "ENGL");
  ImageRecipe tooSmall = test::smallImage();
  tooSmall.totalSize = kHeaderSize - 1;
  EXPECT_EQ(buildImage(dir.file("a.nbf"), tooLongModel), BuildStatus::fieldTooLong);
  EXPECT_EQ(buildImage(dir.file("a.nbf"), tooLongLanguage), BuildStatus::fieldTooLong);
  EXPECT_EQ(buildImage(dir.file("a.nbf"), tooSmall), BuildStatus::tooSmall);
  EXPECT_EQ(buildImage(dir.file("no-such-dir/a.nbf"), test::smallImage()),
            BuildStatus::cannotWrite);
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.nbf")));
}

}  // namespace
}  // namespace vk
