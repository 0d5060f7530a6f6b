#include "platform/win32/settings_store_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/registry_fixture.h"

namespace vk {
namespace {

using test::regAdd;
using test::regKeyExists;
using test::regQuery;
using test::ScratchRegistryRoot;

constexpr const char* kPreviousImage = "C:\\images\\previous.nbf";

FlashSettingsValues sampleValues() {
  FlashSettingsValues values;
  values.languageName = "English";
  values.modelId = "Zq Lumo q7150";
  values.languageCode = "ENG";
  values.romVersion = "1.00.00";
  values.serialLink = false;
  values.imagePath = "C:\\images\\rom.nbf";
  return values;
}

class Win32Settings : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(root_.key(), nullptr); }

  std::string settingsKey() const { return root_.regPath(win32::kSettingsKey); }

  // The stored type and bytes of one value, read without enumeration (with
  // a buffer of the stored size: a larger one gets a terminator appended).
  std::pair<DWORD, std::string> stored(const char* name) const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root_.key(), win32::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return {};
    }
    DWORD type = 0;
    DWORD bytes = 0;
    std::string data;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
      data.resize(bytes);
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
      data.resize(bytes);
    }
    RegCloseKey(key);
    return {type, data};
  }

  // Stores `text` as exactly its own bytes: the byte after it is not zero,
  // so the registry does not count a terminator in.
  void storeUnterminated(const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root_.key(), win32::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string withSentinel = text + "#";
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(withSentinel.data()),
                   static_cast<DWORD>(text.size()));
    RegCloseKey(key);
  }

  LoadedFlashSettings load() const {
    LoadedFlashSettings loaded;
    loaded.imagePath = kPreviousImage;
    win32::loadFlashSettings(root_.key(), &loaded);
    return loaded;
  }

  ScratchRegistryRoot root_;
};

TEST_F(Win32Settings, SavedValuesHaveTheirTypesAndByteCounts) {
  win32::saveFlashSettings(root_.key(), sampleValues());
  const std::string image = sampleValues().imagePath;
  const std::vector<std::tuple<const char*, DWORD, DWORD>> expected = {
      {"Flash", REG_DWORD, 4},
      {"Language", REG_SZ, 20},
      {"ModelID", REG_SZ, 15},
      {"Lang", REG_SZ, 10},
      {"Version", REG_SZ, 20},
      {"USB", REG_DWORD, 4},
      {"FlashFile", REG_SZ, static_cast<DWORD>(image.size())},
  };
  for (const auto& [name, type, bytes] : expected) {
    const auto [storedType, data] = stored(name);
    EXPECT_EQ(storedType, type) << name;
    EXPECT_EQ(data.size(), bytes) << name;
  }
  // The text, then zero bytes up to the count.
  EXPECT_EQ(stored("Lang").second, std::string("ENG\0\0\0\0\0\0\0", 10));
}

TEST_F(Win32Settings, Reg_SeesTheSavedValues) {
  win32::saveFlashSettings(root_.key(), sampleValues());
  const std::vector<std::tuple<const char*, const char*, std::string>> expected = {
      {"Flash", "REG_DWORD", "0x1"},
      {"Language", "REG_SZ", "English"},
      {"ModelID", "REG_SZ", "Zq Lumo q7150"},
      {"Lang", "REG_SZ", "ENG"},
      {"Version", "REG_SZ", "1.00.00"},
      {"USB", "REG_DWORD", "0x1"},
      {"FlashFile", "REG_SZ", "C:\\images\\rom.nbf"},
  };
  for (const auto& [name, type, data] : expected) {
    const test::RegValue value = regQuery(settingsKey(), name);
    ASSERT_TRUE(value.found) << name;
    EXPECT_EQ(value.type, type) << name;
    EXPECT_EQ(value.data, data) << name;
  }
}

TEST_F(Win32Settings, UsbIsTheInverseOfTheSerialLink) {
  for (const bool serial : {false, true}) {
    FlashSettingsValues values = sampleValues();
    values.serialLink = serial;
    win32::saveFlashSettings(root_.key(), values);
    EXPECT_EQ(regQuery(settingsKey(), "USB").data, serial ? "0x0" : "0x1") << serial;
  }
}

TEST_F(Win32Settings, FixedSizeTextsAreCutToTheirByteCount) {
  FlashSettingsValues values = sampleValues();
  values.languageName = "Traditional Chinese (Taiwan)";
  values.modelId = "Zq Lumo q7150 Ser extra";
  win32::saveFlashSettings(root_.key(), values);
  EXPECT_EQ(stored("Language").second, "Traditional Chinese ");
  EXPECT_EQ(stored("ModelID").second, "Zq Lumo q7150 S");
  EXPECT_EQ(regQuery(settingsKey(), "ModelID").data, "Zq Lumo q7150 S");
}

TEST_F(Win32Settings, SaveThenLoadGivesTheImageBack) {
  win32::saveFlashSettings(root_.key(), sampleValues());
  const LoadedFlashSettings loaded = load();
  EXPECT_EQ(loaded.flash, 1);
  EXPECT_TRUE(loaded.rememberedImage);
  EXPECT_EQ(loaded.imagePath, sampleValues().imagePath);
}

TEST_F(Win32Settings, AShorterImagePathReplacesALongerOne) {
  FlashSettingsValues values = sampleValues();
  values.imagePath = "C:\\a\\much\\longer\\folder\\name\\rom.nbf";
  win32::saveFlashSettings(root_.key(), values);
  values.imagePath = "C:\\b.nbf";
  win32::saveFlashSettings(root_.key(), values);
  EXPECT_EQ(load().imagePath, "C:\\b.nbf");
}

// Values written by reg.exe as a user or an older run would leave them.
struct StoredValue {
  std::string name;
  const char* type;
  std::string data;
};

struct LoadCase {
  const char* label;
  std::vector<StoredValue> values;
  int flash;
  bool rememberedImage;
  std::string imagePath;
};

class Win32SettingsLoad : public Win32Settings, public testing::WithParamInterface<LoadCase> {};

TEST_P(Win32SettingsLoad, ReadsWhatRegAdded) {
  const LoadCase& c = GetParam();
  for (const StoredValue& value : c.values) {
    ASSERT_TRUE(regAdd(settingsKey(), value.name, value.type, value.data)) << value.name;
  }
  const LoadedFlashSettings loaded = load();
  EXPECT_EQ(loaded.flash, c.flash);
  EXPECT_EQ(loaded.rememberedImage, c.rememberedImage);
  EXPECT_EQ(loaded.imagePath, c.imagePath);
}

const std::string kLongestPath = "C:\\" + std::string(256, 'p');  // 259 characters
const std::string kTooLongPath = "C:\\" + std::string(297, 'p');  // 300 characters

INSTANTIATE_TEST_SUITE_P(
    Cases, Win32SettingsLoad,
    testing::Values(
        LoadCase{"NoKey", {}, 0, false, kPreviousImage},
        LoadCase{"FlashOne", {{"Flash", "REG_DWORD", "1"}}, 1, false, kPreviousImage},
        LoadCase{"Flash257ReadsAsOne", {{"Flash", "REG_DWORD", "257"}}, 1, false, kPreviousImage},
        LoadCase{"FlashTwo", {{"Flash", "REG_DWORD", "2"}}, 0, false, kPreviousImage},
        LoadCase{"FlashAsTextOne", {{"Flash", "REG_SZ", "1"}}, 0, false, kPreviousImage},
        LoadCase{"FlashEmptyBinary", {{"Flash", "REG_BINARY", ""}}, 0, false, kPreviousImage},
        LoadCase{"NameInAnyCase", {{"fLaSh", "REG_DWORD", "1"}}, 1, false, kPreviousImage},
        LoadCase{"FlashFileWithoutFlash",
                 {{"FlashFile", "REG_SZ", "D:\\rom.nbf"}},
                 0,
                 true,
                 "D:\\rom.nbf"},
        LoadCase{"FlashAndFlashFile",
                 {{"Flash", "REG_DWORD", "1"}, {"FlashFile", "REG_SZ", "D:\\rom.nbf"}},
                 1,
                 true,
                 "D:\\rom.nbf"},
        LoadCase{
            "LongestFlashFile", {{"FlashFile", "REG_SZ", kLongestPath}}, 0, true, kLongestPath},
        LoadCase{"FlashFileOver260BytesIsPassedOver",
                 {{"FlashFile", "REG_SZ", kTooLongPath}, {"Flash", "REG_DWORD", "1"}},
                 1,
                 false,
                 kPreviousImage},
        LoadCase{"LongNameIsPassedOver",
                 {{std::string(120, 'n'), "REG_DWORD", "1"}, {"Flash", "REG_DWORD", "1"}},
                 1,
                 false,
                 kPreviousImage},
        LoadCase{"OtherValuesAreIgnored",
                 {{"ModelID", "REG_SZ", "Zq Lumo q7150"}, {"USB", "REG_DWORD", "1"}},
                 0,
                 false,
                 kPreviousImage}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

TEST_F(Win32Settings, AnUnterminatedPathOfAFullBufferKeepsRoomForTheTerminator) {
  storeUnterminated("FlashFile", std::string(win32::kValueDataBytes, 'f'));
  ASSERT_EQ(stored("FlashFile").second.size(), win32::kValueDataBytes);
  const LoadedFlashSettings loaded = load();
  EXPECT_TRUE(loaded.rememberedImage);
  EXPECT_EQ(loaded.imagePath, std::string(win32::kImagePathMaxBytes, 'f'));
}

TEST_F(Win32Settings, DeleteRemovesTheKeyAndLeavesItsNeighbours) {
  win32::saveFlashSettings(root_.key(), sampleValues());
  const std::string neighbour = root_.regPath("Software\\VkFlashUtilityOther");
  ASSERT_TRUE(regAdd(neighbour, "Keep", "REG_DWORD", "1"));
  ASSERT_TRUE(regKeyExists(settingsKey()));
  win32::deleteFlashSettings(root_.key());
  EXPECT_FALSE(regKeyExists(settingsKey()));
  EXPECT_TRUE(regKeyExists(neighbour));
  EXPECT_EQ(load().flash, 0);
}

TEST_F(Win32Settings, DeleteOfAMissingKeyChangesNothing) {
  win32::deleteFlashSettings(root_.key());
  ASSERT_TRUE(regAdd(root_.regPath("Software"), "Keep", "REG_DWORD", "1"));
  win32::deleteFlashSettings(root_.key());
  EXPECT_FALSE(regKeyExists(settingsKey()));
  EXPECT_TRUE(regQuery(root_.regPath("Software"), "Keep").found);
}

}  // namespace
}  // namespace vk
