/*
 * Tests the registry-backed SettingsStore under a scratch registry root. create, openForRead and
 * deleteKey act on one fixed key. Values written through setValue are checked twice: read back
 * directly with RegQueryValueExA by stored, and as reg.exe reports them. Enumeration through
 * enumValue is checked against name and data buffer capacities. store_ is declared after root_
 * because it is built from root_'s key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "platform/win32/registry_settings.h"
#include "win32/registry_fixture.h"

namespace vk {
namespace {

using test::regAdd;
using test::regKeyExists;
using test::regQuery;

constexpr const char* kKey = "Software\\VkFlashUtility";

// The characters are copied without a terminator.
std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

class Win32SettingsStore : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(root_.key(), nullptr); }

  std::string keyPath() const { return root_.regPath(kKey); }

  // The stored type and bytes of one value, read without enumeration (with
  // a buffer of the stored size: a larger one gets a terminator appended).
  std::pair<DWORD, std::string> stored(const std::string& name) const {
    HKEY key = nullptr;
    // A key that cannot be opened gives a type of 0 and empty data.
    if (RegOpenKeyExA(root_.key(), kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    DWORD type = 0;
    DWORD bytes = 0;
    std::string data;
    // The first query passes no buffer and only learns the stored size. The second call fills the
    // data, and the final resize keeps the count that call returned.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
      data.resize(bytes);
      RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &bytes);
      data.resize(bytes);
    }
    RegCloseKey(key);
    return {type, data};
  }

  // Enumerates with the resume record's buffers.
  uint32_t enumerate(SettingsKey& key, uint32_t index, SettingsValue* value,
                     size_t nameCapacity = 100, size_t dataCapacity = 260) {
    return key.enumValue(index, nameCapacity, dataCapacity, value);
  }

  test::ScratchRegistryRoot root_;
  std::unique_ptr<SettingsStore> store_ = win32::makeRegistrySettingsStore(root_.key());
};

struct WrittenValue {
  const char* label;
  uint32_t type;
  std::string data;
  const char* regType;
  std::string regData;
};

class Win32SettingsWrite : public Win32SettingsStore,
                           public testing::WithParamInterface<WrittenValue> {};

// Each value is written from a text whose byte after the end is zero, as
// a forgotten terminator would look: the stored count must still hold.
TEST_P(Win32SettingsWrite, RegSeesExactlyTheBytesWritten) {
  const WrittenValue& c = GetParam();
  std::unique_ptr<SettingsKey> key = store_->create();
  ASSERT_NE(key, nullptr);
  const std::vector<uint8_t> data = bytesOf(c.data);
  ASSERT_TRUE(key->setValue(c.label, c.type, data.data(), static_cast<uint32_t>(data.size())));
  // Destroying the key before reading means the checks see what was stored, through fresh handles.
  key.reset();
  EXPECT_EQ(stored(c.label), std::make_pair(static_cast<DWORD>(c.type), c.data));
  const test::RegValue seen = regQuery(keyPath(), c.label);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.type, c.regType);
  EXPECT_EQ(seen.data, c.regData);
}

// Number's bytes 01 01 00 00 show as 0x101. PaddedText stores all 10 bytes, ENG and seven zeros,
// yet reg.exe shows "ENG". Binary 01 02 shows as "0102".
INSTANTIATE_TEST_SUITE_P(
    Values, Win32SettingsWrite,
    testing::Values(
        WrittenValue{"Number", kValueNumber, std::string("\x01\x01\0\0", 4), "REG_DWORD", "0x101"},
        WrittenValue{"Unterminated", kValueText, "C:\\images\\rom.nbf", "REG_SZ",
                     "C:\\images\\rom.nbf"},
        WrittenValue{"FullFixedText", kValueText, "Zq Lumo q7150 S", "REG_SZ", "Zq Lumo q7150 S"},
        WrittenValue{"PaddedText", kValueText, std::string("ENG\0\0\0\0\0\0\0", 10), "REG_SZ",
                     "ENG"},
        WrittenValue{"Binary", kValueBinary, "\x01\x02", "REG_BINARY", "0102"}),
    [](const testing::TestParamInfo<WrittenValue>& info) { return std::string(info.param.label); });

TEST_F(Win32SettingsStore, EnumerationGivesTheStoredBytesAndType) {
  ASSERT_TRUE(regAdd(keyPath(), "Flash", "REG_DWORD", "257"));
  ASSERT_TRUE(regAdd(keyPath(), "FlashFile", "REG_SZ", "1"));
  std::unique_ptr<SettingsKey> key = store_->openForRead();
  ASSERT_NE(key, nullptr);
  std::vector<SettingsValue> seen(2);
  ASSERT_EQ(enumerate(*key, 0, &seen[0]), kEnumOk);
  ASSERT_EQ(enumerate(*key, 1, &seen[1]), kEnumOk);
  // Enumeration order is not assumed, so the pair is swapped into name order when needed.
  if (seen[0].name != "Flash") std::swap(seen[0], seen[1]);
  EXPECT_EQ(seen[0].name, "Flash");
  EXPECT_EQ(seen[0].type, kValueNumber);
  EXPECT_EQ(seen[0].data, (std::vector<uint8_t>{1, 1, 0, 0}));
  EXPECT_EQ(seen[1].name, "FlashFile");
  EXPECT_EQ(seen[1].type, kValueText);
  // A REG_SZ added by reg.exe enumerates with its terminating zero: '1' and 0.
  EXPECT_EQ(seen[1].data, (std::vector<uint8_t>{'1', 0}));
  SettingsValue past;
  // Index 2 is past the last of the two values.
  EXPECT_EQ(enumerate(*key, 2, &past), kEnumNoMoreItems);
}

TEST_F(Win32SettingsStore, AnUnterminatedTextComesBackWithoutATerminator) {
  const std::vector<uint8_t> path = bytesOf("D:\\rom.nbf");
  std::unique_ptr<SettingsKey> key = store_->create();
  ASSERT_NE(key, nullptr);
  // "D:\rom.nbf" is exactly 10 bytes, and that is all that is written.
  ASSERT_TRUE(key->setValue("FlashFile", kValueText, path.data(), 10));
  SettingsValue value;
  ASSERT_EQ(enumerate(*key, 0, &value), kEnumOk);
  // Enumeration adds no zero to the stored bytes.
  EXPECT_EQ(value.data, path);
}

struct CapacityCase {
  const char* label;
  size_t nameLength;
  size_t dataBytes;
  uint32_t result;
};

class Win32SettingsCapacity : public Win32SettingsStore,
                              public testing::WithParamInterface<CapacityCase> {};

TEST_P(Win32SettingsCapacity, NameAndDataMustFitTheBuffers) {
  const CapacityCase& c = GetParam();
  const std::string name(c.nameLength, 'n');
  const std::vector<uint8_t> data(c.dataBytes, 'd');
  std::unique_ptr<SettingsKey> key = store_->create();
  ASSERT_NE(key, nullptr);
  // The value is binary, so its data length is exactly dataBytes.
  ASSERT_TRUE(key->setValue(name, kValueBinary, data.data(), static_cast<uint32_t>(data.size())));
  SettingsValue value;
  ASSERT_EQ(enumerate(*key, 0, &value), c.result);
  if (c.result == kEnumOk) {
    EXPECT_EQ(value.name, name);
    EXPECT_EQ(value.data, data);
  }
  // The key holds a single value, so index 1 is past the end whether or not index 0 fitted.
  EXPECT_EQ(enumerate(*key, 1, &value), kEnumNoMoreItems);
}

// A name buffer of 100 characters holds 99 and the terminator.
INSTANTIATE_TEST_SUITE_P(Cases, Win32SettingsCapacity,
                         testing::Values(CapacityCase{"BothFit", 99, 260, kEnumOk},
                                         CapacityCase{"NameTooLong", 100, 4, kEnumMoreData},
                                         CapacityCase{"DataTooLarge", 5, 261, kEnumMoreData},
                                         CapacityCase{"NoData", 5, 0, kEnumOk}),
                         [](const testing::TestParamInfo<CapacityCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(Win32SettingsStore, OpenForReadFindsNoMissingKey) {
  // openForRead must not create the key.
  EXPECT_EQ(store_->openForRead(), nullptr);
  EXPECT_FALSE(regKeyExists(keyPath()));
}

TEST_F(Win32SettingsStore, CreateMakesTheKeyAndKeepsItsValues) {
  ASSERT_NE(store_->create(), nullptr);
  EXPECT_TRUE(regKeyExists(keyPath()));
  ASSERT_TRUE(regAdd(keyPath(), "Flash", "REG_DWORD", "1"));
  // Calling create on an existing key keeps the value that reg.exe added.
  std::unique_ptr<SettingsKey> key = store_->create();
  ASSERT_NE(key, nullptr);
  SettingsValue value;
  ASSERT_EQ(enumerate(*key, 0, &value), kEnumOk);
  EXPECT_EQ(value.name, "Flash");
}

TEST_F(Win32SettingsStore, DeleteRemovesTheKeyAndLeavesItsNeighbours) {
  ASSERT_TRUE(regAdd(keyPath(), "Flash", "REG_DWORD", "1"));
  // The neighbour's name begins with the key's own name, so a delete matched by prefix would
  // remove it too.
  const std::string neighbour = root_.regPath("Software\\VkFlashUtilityOther");
  ASSERT_TRUE(regAdd(neighbour, "Keep", "REG_DWORD", "1"));
  EXPECT_TRUE(store_->deleteKey());
  EXPECT_FALSE(regKeyExists(keyPath()));
  EXPECT_TRUE(regKeyExists(neighbour));
  EXPECT_EQ(store_->openForRead(), nullptr);
}

TEST_F(Win32SettingsStore, DeleteOfAMissingKeyFailsAndChangesNothing) {
  EXPECT_FALSE(store_->deleteKey());
  ASSERT_TRUE(regAdd(root_.regPath("Software"), "Keep", "REG_DWORD", "1"));
  // The delete fails again with the parent Software key present, and it leaves the parent's value
  // alone.
  EXPECT_FALSE(store_->deleteKey());
  EXPECT_FALSE(regKeyExists(keyPath()));
  EXPECT_TRUE(regQuery(root_.regPath("Software"), "Keep").found);
}

}  // namespace
}  // namespace vk
