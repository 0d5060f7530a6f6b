// The image operations as the wizard flow calls them: what they return and
// which pages and close requests they make.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "flash/rom_image.h"
#include "image_test_support.h"

namespace vk {
namespace {

using Calls = std::vector<std::string>;
const Calls kCannotOpen = {"hide", "page 104", "close"};
const Calls kIncompatible = {"page 100", "close"};

class ImageFlow : public testing::Test {
 protected:
  std::string image(const std::string& name, const ImageRecipe& recipe = test::smallImage()) {
    EXPECT_EQ(buildImage(dir.file(name), recipe), BuildStatus::ok);
    return dir.file(name);
  }
  test::ScratchDir dir;
  WizardState state;
  test::RecordingUi ui;
};

TEST_F(ImageFlow, ReadHeaderFailuresShowCannotOpenExceptAGoneRememberedImage) {
  std::filesystem::create_directory(dir.file("folder.nbf"));
  test::writeBytes(dir.file("short.nbf"), std::vector<uint8_t>(10, '1'));
  const struct {
    const char* name;
    bool remembered;
    Calls calls;
  } cases[] = {
      {"missing.nbf", true, {}},  // the remembered path is simply gone
      {"missing.nbf", false, kCannotOpen}, {"folder.nbf", true, kCannotOpen},
      {"folder.nbf", false, kCannotOpen},  {"short.nbf", true, kCannotOpen},
  };
  for (const auto& c : cases) {
    state.rememberedImage = c.remembered;
    ui.calls.clear();
    EXPECT_FALSE(readImageHeader(dir.file(c.name), state, ui)) << c.name;
    EXPECT_EQ(ui.calls, c.calls) << c.name << " remembered " << c.remembered;
  }
}

TEST_F(ImageFlow, LanguageNameIsKeptForAnUnknownCode) {
  ASSERT_TRUE(readImageHeader(image("a.nbf", test::smallImage("Zq Lumo q7150", "CHT")), state, ui));
  EXPECT_EQ(state.languageName, "TChinese");
  ASSERT_TRUE(readImageHeader(image("b.nbf", test::smallImage("Zq Lumo q7150", "XYZ")), state, ui));
  EXPECT_EQ(state.image.languageCode, "XYZ");
  EXPECT_EQ(state.languageName, "TChinese");
  ASSERT_TRUE(readImageHeader(image("c.nbf", test::smallImage("Zq Lumo q7150", "pot")), state, ui));
  EXPECT_EQ(state.languageName, "Portuguese");
  EXPECT_TRUE(ui.calls.empty());
}

TEST_F(ImageFlow, ChecksumTextNeverKeepsCharactersOfAnEarlierHeader) {
  ASSERT_TRUE(readImageHeader(image("a.nbf"), state, ui));
  EXPECT_EQ(state.image.checksumText.size(), 4u);
  std::string shorter = image("b.nbf");
  test::patchBytes(shorter, kChecksumOffset, "12-4");
  ASSERT_TRUE(readImageHeader(shorter, state, ui));
  EXPECT_EQ(state.image.checksumText, "12");
}

struct MatchCase {
  const char* title;
  const char* deviceModel;
  const char* deviceLanguage;
  const char* imageModel;
  const char* imageLanguage;
  bool remembered;
  bool result;
  bool modelMismatch;
  bool languageMismatch;
  Calls calls;
};

void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << c.title;
}

class ImageAgainstDevice : public testing::TestWithParam<MatchCase> {};

TEST_P(ImageAgainstDevice, ComparesModelThenLanguageIgnoringCase) {
  const MatchCase& c = GetParam();
  test::ScratchDir dir;
  WizardState state;
  test::RecordingUi ui;
  state.rememberedImage = c.remembered;
  state.imagePath = dir.file("rom.nbf");
  ASSERT_EQ(buildImage(state.imagePath, test::smallImage(c.imageModel, c.imageLanguage)),
            BuildStatus::ok);
  DeviceIdentity device;
  device.setModelId(c.deviceModel);
  device.setLanguageCode(c.deviceLanguage);
  EXPECT_EQ(checkImageAgainstDevice(state, device, ui), c.result);
  EXPECT_EQ(state.modelMismatch, c.modelMismatch);
  EXPECT_EQ(state.languageMismatch, c.languageMismatch);
  EXPECT_EQ(ui.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageAgainstDevice,
    testing::Values(
        MatchCase{
            "same", "Zq Lumo q7150", "ENG", "Zq Lumo q7150", "ENG", false, true, false, false, {}},
        MatchCase{"device in lower case",
                  "zq lumo q7150",
                  "eng",
                  "Zq Lumo q7150",
                  "ENG",
                  false,
                  true,
                  false,
                  false,
                  {}},
        MatchCase{"POT is not PTB", "Zq Lumo q7150", "PTB", "Zq Lumo q7150", "POT", false, false,
                  false, true, kIncompatible},
        MatchCase{"other model", "Zq Lumo q7151", "ENG", "Zq Lumo q7150", "ENG", false, false, true,
                  false, kIncompatible},
        MatchCase{"model is compared first", "Other", "JPN", "Zq Lumo q7150", "ENG", false, false,
                  true, false, kIncompatible},
        MatchCase{"remembered, other model",
                  "Other",
                  "ENG",
                  "Zq Lumo q7150",
                  "ENG",
                  true,
                  false,
                  false,
                  false,
                  {}},
        MatchCase{"remembered, other language",
                  "Zq Lumo q7150",
                  "FRE",
                  "Zq Lumo q7150",
                  "ENG",
                  true,
                  false,
                  false,
                  false,
                  {}}),
    [](const testing::TestParamInfo<MatchCase>& info) {
      std::string name;
      for (const char* c = info.param.title; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

TEST_F(ImageFlow, CheckWithoutAReadableImage) {
  DeviceIdentity device;
  EXPECT_FALSE(checkImageAgainstDevice(state, device, ui));  // empty path
  EXPECT_TRUE(ui.calls.empty());
  state.imagePath = dir.file("missing.nbf");
  EXPECT_FALSE(checkImageAgainstDevice(state, device, ui));
  EXPECT_EQ(ui.calls, kCannotOpen);
  EXPECT_FALSE(state.modelMismatch || state.languageMismatch);
}

TEST_F(ImageFlow, VerifyShowsTheWaitBoxAndCannotOpenOnlyForUnreadableFiles) {
  ImageRecipe bad = test::smallImage();
  bad.badChecksum = true;
  const struct {
    std::string path;
    bool result;
    Calls calls;
  } cases[] = {
      {image("good.nbf"), true, {"wait", "wait closed"}},
      // A mismatch is the caller's page (checksum error), not this one's.
      {image("bad.nbf", bad), false, {"wait", "wait closed"}},
      {dir.file("missing.nbf"), false, {"wait", "wait closed", "page 104", "close"}},
  };
  for (const auto& c : cases) {
    ui.calls.clear();
    state.imagePath = c.path;
    EXPECT_EQ(verifyImageChecksum(state, ui), c.result) << c.path;
    EXPECT_EQ(ui.calls, c.calls) << c.path;
  }
}

TEST_F(ImageFlow, FileSizeOrCannotOpen) {
  EXPECT_EQ(imageFileSize(image("rom.nbf"), ui), test::smallImage().totalSize);
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_EQ(imageFileSize(dir.file("missing.nbf"), ui), 0u);
  EXPECT_EQ(ui.calls, (Calls{"page 104", "close"}));
}

TEST(SameModelId, IgnoresCaseOnly) {
  EXPECT_TRUE(sameModelId("Zq Lumo q7150", "ZQ LUMO Q7150"));
  EXPECT_FALSE(sameModelId("Zq Lumo q7150", "Zq Lumo q7150 "));
  EXPECT_FALSE(sameModelId("Zq Lumo q7150", "Zq Lumo q715"));
}

TEST(SizeRule, LastByteMustLandInsideTheFlash) {
  constexpr uint64_t MB = 1048576;
  const struct {
    uint64_t size;
    uint8_t flashMB;
    bool fits;
  } cases[] = {
      {32 * MB, 32, true},        // exactly 32 MB
      {32 * MB + 32, 32, true},   // last byte at flash address 32 MB - 1
      {32 * MB + 33, 32, false},  // one byte past the flash
      {33 * MB - 1, 32, false},   // 32 MB after rounding down, but does not fit
      {33 * MB, 32, false},
      {MB + 32, 1, true},
      {MB + 33, 1, false},
      {4 * 1024 * MB + 1000, 255, false},  // its low 32 bits would fit
      {4 * 1024 * MB - 1, 255, false},
      {kHeaderSize - 1, 32, false},  // cannot even hold a header
      {kHeaderSize, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(imageFitsFlash(c.size, c.flashMB), c.fits) << c.size << " in " << int(c.flashMB);
  }
}

}  // namespace
}  // namespace vk
