// The wizard's loaded strings, language display names and time estimates.
#include <gtest/gtest.h>

#include <set>

#include "flash/device_identity.h"
#include "wizard/display_names.h"
#include "wizard/string_ids.h"
#include "wizard/ui_strings.h"

namespace vk {
namespace {

TEST(UiStrings, TextsAreCutToTheirBufferAndMissingOnesStayEmpty) {
  UiStrings strings;
  strings.load([](int id) -> std::optional<std::string> {
    if (id == kStrExit) return std::string(40, 'x');  // capacity 20
    if (id == kStrCaption) return std::string("ZQ\0hidden", 9);
    if (id == kStrWelcomeWarning) return "               warning";
    if (id == kStrNext) return std::nullopt;
    return "text";
  });
  // The expected 19 x's show that one place of the capacity goes to the terminator.
  EXPECT_EQ(strings.text(kStrExit), std::string(19, 'x'));
  // The stored text ends at the first NUL, and what follows it is dropped.
  EXPECT_EQ(strings.text(kStrCaption), "ZQ");
  EXPECT_EQ(strings.text(kStrWelcomeWarning), "               warning");  // blanks kept
  // A string the callback cannot supply leaves its slot empty rather than failing the load.
  EXPECT_EQ(strings.text(kStrNext), "");
  EXPECT_EQ(strings.text(kStrBack), "text");
  EXPECT_EQ(strings.text(11010), "");  // in the table, never loaded
}

TEST(UiStrings, TheTableListsEveryIdOnce) {
  std::set<int> ids;
  // Each loaded slot must bring a new id and a positive capacity.
  for (const StringSlot& slot : kLoadedStrings) {
    EXPECT_TRUE(ids.insert(slot.id).second) << slot.id;
    EXPECT_GT(slot.capacity, 0) << slot.id;
  }
  // Unloaded ids go into the same set, so an id listed in both places also fails.
  for (int id : kUnloadedStrings) EXPECT_TRUE(ids.insert(id).second) << id;
  // 138 strings in the table, four loaded IDs without a string.
  EXPECT_EQ(ids.size(), 138u + kLoadedWithoutString.size());
  EXPECT_EQ(*ids.begin(), 11010);
  EXPECT_EQ(*ids.rbegin(), 11192);
}

// One input text with its expected result from each lookup, or kStrNotFound where that lookup must
// fail.
struct NameCase {
  const char* text;
  int byCode;
  int byImageName;
};

TEST(DisplayNames, FollowTheLanguageTable) {
  // Codes match regardless of case (Jpn, fre, PTB, cht), and so do image names (Japanese, french).
  // A text of one kind never matches the other lookup, and POT and XYZ match neither.
  const NameCase cases[] = {
      {"Jpn", kStrLangJapanese, kStrNotFound},
      {"Japanese", kStrNotFound, kStrLangJapanese},
      {"fre", kStrLangFrench, kStrNotFound},
      {"french", kStrNotFound, kStrLangFrench},
      {"PTB", kStrLangPortuguese, kStrNotFound},
      {"Portuguese", kStrNotFound, kStrLangPortuguese},
      {"POT", kStrNotFound, kStrNotFound},
      {"cht", kStrLangTChinese, kStrNotFound},
      {"SChinese", kStrNotFound, kStrLangSChinese},
      {"kor", kStrLangKorean, kStrNotFound},
      {"Korea", kStrNotFound, kStrLangKorean},
      {"XYZ", kStrNotFound, kStrNotFound},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(displayNameOfCode(c.text), c.byCode) << c.text;
    EXPECT_EQ(displayNameOfImageLanguage(c.text), c.byImageName) << c.text;
  }
}

// Lowercase english and Spanish both get the western texts, and the bool picks serial over USB.
TEST(TimeEstimates, ReadyPageTakesTheWesternTextsOnlyForWesternNames) {
  EXPECT_EQ(readyEstimateString("english", true), kStrReadyEstimateWesternSerial);
  EXPECT_EQ(readyEstimateString("Spanish", false), kStrReadyEstimateWesternUsb);
  // A name in another script and an empty name both fall back to the general texts.
  EXPECT_EQ(readyEstimateString("英文", true), kStrReadyEstimateSerial);
  EXPECT_EQ(readyEstimateString("", false), kStrReadyEstimateUsb);
}

TEST(TimeEstimates, ProgressPageTakesTheNbtTextsOnlyForThatBootloader) {
  // A default device gets the general texts.
  DeviceIdentity device;
  EXPECT_EQ(progressEstimateString(device, true), kStrProgressEstimateSerial);
  EXPECT_EQ(progressEstimateString(device, false), kStrProgressEstimateUsb);
  // Only the exact text NBT switches to the NBT estimates.
  device.setBootloaderKind("NBT");
  EXPECT_EQ(progressEstimateString(device, true), kStrProgressEstimateNbtSerial);
  EXPECT_EQ(progressEstimateString(device, false), kStrProgressEstimateNbtUsb);
  device.setBootloaderKind("nbt");  // the comparison keeps case
  EXPECT_EQ(progressEstimateString(device, true), kStrProgressEstimateSerial);
}

}  // namespace
}  // namespace vk
