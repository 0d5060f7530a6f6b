#include "flash/rom_image_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "flash/image_builder.h"

namespace vk {
namespace {

// A header of 32 characters; '~' stands for a zero byte.
RomImageHeader parse(const char* text) {
  uint8_t bytes[kHeaderSize];
  for (size_t i = 0; i < kHeaderSize; ++i)
    bytes[i] = text[i] == '~' ? 0 : static_cast<uint8_t>(text[i]);
  return parseImageHeader(bytes);
}

struct HeaderCase {
  const char* bytes;  // exactly 32 characters
  const char* model;
  const char* language;
  const char* version;
  const char* checksumText;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
  *out << '"' << c.bytes << '"';
}

class HeaderFields : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderFields, AreTakenFromTheirBytes) {
  const HeaderCase& c = GetParam();
  ASSERT_EQ(std::strlen(c.bytes), kHeaderSize);
  RomImageHeader header = parse(c.bytes);
  EXPECT_EQ(header.modelId, c.model);
  EXPECT_EQ(header.languageCode, c.language);
  EXPECT_EQ(header.versionText, c.version);
  EXPECT_EQ(header.checksumText, c.checksumText);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, HeaderFields,
    testing::Values(
        HeaderCase{"Zq Lumo q7150-ENG-1.00.00-1A2B  ", "Zq Lumo q7150", "ENG", "1.00.00", "1A2B"},
        // The checksum text stops before a hyphen...
        HeaderCase{"Zq Lumo q7150 CHT 2.01.07 1A2-xx", "Zq Lumo q7150", "CHT", "2.01.07", "1A2"},
        HeaderCase{"Zq Lumo q7150 CHT 2.01.07 12-4xx", "Zq Lumo q7150", "CHT", "2.01.07", "12"},
        // ...but byte 26 always counts, even when it is a hyphen.
        HeaderCase{"Zq Lumo q7150 CHT 2.01.07 -1A2xx", "Zq Lumo q7150", "CHT", "2.01.07", "-"},
        // Separator bytes never leak into the fields, whatever they hold.
        HeaderCase{"ABCDEFGHIJKLMXyzwX1234567XffffXX", "ABCDEFGHIJKLM", "yzw", "1234567", "ffff"},
        // Zero bytes end a field early.
        HeaderCase{"Foo~~~~~~~~~~-EN~-1.0~~~~-7~~~  ", "Foo", "EN", "1.0", "7"},
        HeaderCase{"Zq Lumo q7150-ENG-1.00.00-~~~~  ", "Zq Lumo q7150", "ENG", "1.00.00", ""}));

struct HexCase {
  const char* text;
  bool isHex;
  uint16_t value;
};

TEST(ChecksumText, ReadsAsHexadecimalOrIsRefused) {
  const HexCase cases[] = {
      {"", true, 0},          {"0", true, 0},    {"1A2", true, 0x1A2}, {"ffff", true, 0xFFFF},
      {"aBcD", true, 0xABCD}, {"0009", true, 9}, {"-", false, 0},      {"1G2", false, 0},
      {" 12", false, 0},      {"12 ", false, 0}, {"x", false, 0},      {"1a2:", false, 0},
  };
  for (const HexCase& c : cases) {
    std::optional<uint16_t> value = parseChecksumText(c.text);
    EXPECT_EQ(value.has_value(), c.isHex) << '"' << c.text << '"';
    if (c.isHex && value) {
      EXPECT_EQ(*value, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(GeneratedHeader, ReadsBackAsWritten) {
  ImageRecipe recipe;
  recipe.modelId = "Zq Lumo q7150";
  recipe.languageCode = "POT";
  recipe.versionText = "3.2";
  std::array<uint8_t, kHeaderSize> bytes = makeImageHeader(recipe, 0x0BAD);
  uint8_t raw[kHeaderSize];
  std::memcpy(raw, bytes.data(), kHeaderSize);
  RomImageHeader header = parseImageHeader(raw);
  EXPECT_EQ(header.modelId, "Zq Lumo q7150");
  EXPECT_EQ(header.languageCode, "POT");
  EXPECT_EQ(header.versionText, "3.2");
  EXPECT_EQ(header.checksumText, "0BAD");
  EXPECT_EQ(parseChecksumText(header.checksumText), 0x0BAD);
}

}  // namespace
}  // namespace vk
