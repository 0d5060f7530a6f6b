// The texts the download takes from the bootloader and the wizard: the base
// address and the image path.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "flash/protocol.h"
#include "flash/rom_image.h"

namespace vk {
namespace {

struct AddressCase {
  const char* text;
  std::optional<uint32_t> value;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class AddressTexts : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTexts, GiveTheirValueOnlyWhenTheyAreEightHexDigitsAtMost) {
  EXPECT_EQ(protocol::parseAddressText(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Download, AddressTexts,
    ::testing::Values(AddressCase{"00000000", 0u}, AddressCase{"", 0u}, AddressCase{"0", 0u},
                      AddressCase{"00100000", 0x100000u}, AddressCase{"FfFfFfFf", 0xFFFFFFFFu},
                      // Nine digits would wrap to 0 in 32 bits.
                      AddressCase{"100000000", std::nullopt},
                      AddressCase{"000000000", std::nullopt}, AddressCase{" 0", std::nullopt},
                      AddressCase{"0 ", std::nullopt}, AddressCase{"-0", std::nullopt},
                      AddressCase{"+0", std::nullopt}, AddressCase{"0x0", std::nullopt},
                      AddressCase{"0g", std::nullopt}));

TEST(ImagePath, OneThatDoesNotFitIsRefusedAndNothingChanges) {
  const std::string longest(kMaxPath - 1, 'a');
  const std::string tooLong(kMaxPath, 'a');
  WizardState state;
  state.imagePath = "before.nbf";
  EXPECT_FALSE(chooseImagePath(state, tooLong));
  EXPECT_EQ(state.imagePath, "before.nbf");
  EXPECT_TRUE(chooseImagePath(state, longest));
  EXPECT_EQ(state.imagePath, longest);
}

TEST(ImagePath, OneThatDoesNotFitIsNeverOpened) {
  InputFile file;
  EXPECT_EQ(openImageFile(file, std::string(kMaxPath, 'a')), OpenError::other);
  EXPECT_FALSE(file.isOpen());
}

}  // namespace
}  // namespace vk
