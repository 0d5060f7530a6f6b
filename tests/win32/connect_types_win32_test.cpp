// The connection setting in the registry itself: the value lands under the
// first administrator account whose key exists, as a 32-bit number.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "patch/connect_types.h"

namespace vk {
namespace {

std::string keyOf(size_t account) {
  return std::string(kAdministratorSids[account]) + std::string(kConnectTypesKeySuffix);
}

class ConnectTypesRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Deepest first: each key must be empty when it goes.
    const char* const kLevels[] = {"\\Software\\Microsoft\\Windows CE Services",
                                   "\\Software\\Microsoft", "\\Software", ""};
    for (size_t account : created_) {
      for (const char* level : kLevels) {
        std::string key = std::string(kAdministratorSids[account]) + level;
        RegDeleteKeyA(HKEY_USERS, key.c_str());
      }
    }
  }
  bool createKey(size_t account) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_USERS, keyOf(account).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    created_.push_back(account);
    return true;
  }
  // The value's type and number, or type 0 when it is not there.
  std::pair<DWORD, DWORD> valueUnder(size_t account) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_USERS, keyOf(account).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return {0, 0};
    }
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    LONG status = RegQueryValueExA(key, "ConnectTypesAllowed", nullptr, &type,
                                   reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return {0, 0};
    return {type, data};
  }
  std::vector<size_t> created_;
};

TEST_F(ConnectTypesRegistryTest, ValueGoesUnderTheFirstAccountWhoseKeyOpens) {
  ASSERT_TRUE(createKey(3));
  ASSERT_TRUE(createKey(6));
  auto registry = makePlatformConnectTypesRegistry();
  writeConnectTypes(*registry);
  EXPECT_EQ(valueUnder(3), std::make_pair(DWORD{REG_DWORD}, DWORD{12}));
  EXPECT_EQ(valueUnder(6).first, 0u);
}

}  // namespace
}  // namespace vk
