// The settings key as a file: the session's resume record survives a round
// trip, and a damaged file reads as no key and is replaced whole.
#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "platform/settings_values.h"
#include "portable/image_test_support.h"
#include "session/device_session.h"
#include "session/session_fakes.h"

namespace vk::test {
namespace {

class SettingsFile : public ::testing::Test {
 protected:
  std::string path() const { return dir.file("config/vkflash/settings"); }
  ScratchDir dir;
  std::unique_ptr<SettingsStore> store = makePlatformSettingsStore(path());
};

TEST_F(SettingsFile, KeepsNamesTypesAndBytes) {
  std::unique_ptr<SettingsKey> key = store->create();
  ASSERT_TRUE(key);
  const uint8_t flash[] = {1, 1, 0, 0};
  const uint8_t file[] = {'a', '.', 'n', 'b', 'f'};
  ASSERT_TRUE(key->setValue("Flash", kValueNumber, flash, sizeof flash));
  ASSERT_TRUE(key->setValue("FlashFile", kValueText, file, sizeof file));
  ASSERT_TRUE(key->setValue("flash", kValueText, file, 1));  // same name, case ignored
  key.reset();

  std::unique_ptr<SettingsKey> reader = makePlatformSettingsStore(path())->openForRead();
  ASSERT_TRUE(reader);
  SettingsValue value;
  ASSERT_EQ(reader->enumValue(0, 100, 260, &value), kEnumOk);
  EXPECT_EQ(value.name, "flash");
  EXPECT_EQ(value.type, kValueText);
  EXPECT_EQ(value.data, std::vector<uint8_t>{'a'});
  ASSERT_EQ(reader->enumValue(1, 100, 260, &value), kEnumOk);
  EXPECT_EQ(value.data, std::vector<uint8_t>(file, file + sizeof file));
  EXPECT_EQ(reader->enumValue(1, 100, 4, &value), kEnumMoreData);
  EXPECT_EQ(reader->enumValue(1, 9, 260, &value), kEnumMoreData);  // "FlashFile" + terminator
  EXPECT_EQ(reader->enumValue(2, 100, 260, &value), kEnumNoMoreItems);
  EXPECT_FALSE(reader->setValue("Other", kValueText, file, 1));  // opened for reading
}

TEST_F(SettingsFile, DeleteOfAMissingKeyFailsQuietly) {
  EXPECT_FALSE(store->deleteKey());
  EXPECT_FALSE(store->openForRead());
  ASSERT_TRUE(store->create());
  EXPECT_TRUE(store->deleteKey());
  EXPECT_FALSE(store->openForRead());
}

TEST_F(SettingsFile, DamagedFilesReadAsNoKeyAndAreReplacedWhole) {
  std::unique_ptr<SettingsKey> key = store->create();
  const uint8_t one[] = {1, 0, 0, 0};
  key->setValue("Flash", kValueNumber, one, sizeof one);
  key->setValue("FlashFile", kValueText, one, 3);
  std::vector<uint8_t> whole = readBytes(path());
  std::vector<std::vector<uint8_t>> damaged;
  for (size_t cut : {size_t{0}, size_t{5}, size_t{12}, whole.size() - 1}) {
    damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  damaged.push_back(longer);
  std::vector<uint8_t> hugeCount = whole;
  hugeCount[8] = 0xFF;
  hugeCount[11] = 0x7F;
  damaged.push_back(hugeCount);
  std::vector<uint8_t> hugeName = whole;
  hugeName[12] = 0xFF;
  hugeName[15] = 0xFF;
  damaged.push_back(hugeName);
  damaged.push_back(std::vector<uint8_t>(64, 0xA5));

  for (size_t i = 0; i < damaged.size(); ++i) {
    writeBytes(path(), damaged[i]);
    EXPECT_FALSE(store->openForRead()) << "case " << i;
    CallLog log;
    FakeRemoteApi rapi(log);
    FakeProcessControl processes(log);
    SessionUi ui(log);
    WizardState state;
    DeviceSession session(rapi, *store, processes, ui, state);
    EXPECT_EQ(session.loadFlashSettings(), 0) << "case " << i;
    state.imagePath = "again.nbf";
    session.saveFlashSettings();
    EXPECT_EQ(session.loadFlashSettings(), 1) << "case " << i;
    EXPECT_EQ(state.imagePath, "again.nbf");
  }
}

TEST_F(SettingsFile, NoTemporaryFileStaysBehind) {
  std::unique_ptr<SettingsKey> key = store->create();
  const uint8_t byte = 1;
  for (int i = 0; i < 5; ++i) key->setValue("V" + std::to_string(i), kValueBinary, &byte, 1);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("config/vkflash"))) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(SettingsDefaultPath, FollowsXdgConfigHome) {
  ScratchDir dir;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string savedText = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  std::unique_ptr<SettingsStore> store = makePlatformSettingsStore();
  EXPECT_TRUE(store->create());
  EXPECT_TRUE(std::filesystem::exists(dir.file("vkflash/settings")));
  if (saved) {
    setenv("XDG_CONFIG_HOME", savedText.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace vk::test
