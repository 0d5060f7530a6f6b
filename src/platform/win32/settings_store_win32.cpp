#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "platform/win32/registry_settings.h"

namespace vk {
namespace win32 {
namespace {

constexpr const char* kSettingsParentKey = "Software";
constexpr const char* kSettingsSubkey = "VkFlashUtility";
// Beside the wizard's key, never below it: that key is deleted whole, and a
// key with subkeys is not.
constexpr const char* kHandheldParentKey = "Software\\VkFlashUtility Handhelds";

DWORD asDword(size_t count) {
  return static_cast<DWORD>(std::min<size_t>(count, MAXDWORD));
}

bool isTextType(uint32_t type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

class RegistryKey : public SettingsKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key) {}
  ~RegistryKey() override { RegCloseKey(key_); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool setValue(const std::string& name, uint32_t type, const uint8_t* data,
                uint32_t size) override {
    // RegSetValueEx counts one byte more for a text whose last byte is not
    // zero when the byte after it is (taking it for a forgotten terminator,
    // and reading past the given count to see it). The copy carries a
    // non-zero byte after its end, so exactly `size` bytes are stored and
    // nothing outside the caller's bytes is read.
    constexpr uint8_t kNotATerminator = 0xFF;
    std::vector<uint8_t> copy(data, data + size);
    if (isTextType(type)) copy.push_back(kNotATerminator);
    const BYTE* bytes = copy.empty() ? nullptr : copy.data();
    return RegSetValueExA(key_, name.c_str(), 0, type, bytes, size) == ERROR_SUCCESS;
  }

  uint32_t enumValue(uint32_t index, size_t nameCapacity, size_t dataCapacity,
                     SettingsValue* value) override {
    // One spare byte each, never offered to the call, keeps every buffer
    // non-empty and terminated whatever the capacities.
    std::vector<char> name(nameCapacity + 1, '\0');
    std::vector<uint8_t> data(dataCapacity + 1, 0);
    DWORD nameChars = asDword(nameCapacity);
    DWORD dataBytes = asDword(dataCapacity);
    DWORD type = 0;
    const LONG status = RegEnumValueA(key_, index, name.data(), &nameChars, nullptr, &type,
                                      data.data(), &dataBytes);
    if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    value->name.assign(name.data(), std::min<size_t>(nameChars, nameCapacity));
    value->type = type;
    value->data.assign(data.begin(), data.begin() + std::min<size_t>(dataBytes, dataCapacity));
    return kEnumOk;
  }

 private:
  HKEY key_;
};

class RegistryStore : public SettingsStore {
 public:
  RegistryStore(HKEY root, std::string parent, std::string subkey)
      : root_(root),
        parent_(std::move(parent)),
        subkey_(std::move(subkey)),
        path_(parent_ + "\\" + subkey_) {}

  std::unique_ptr<SettingsKey> create() override {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::make_unique<RegistryKey>(key);
  }

  std::unique_ptr<SettingsKey> openForRead() override {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root_, path_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<RegistryKey>(key);
  }

  bool deleteKey() override {
    HKEY parent = nullptr;
    if (RegOpenKeyExA(root_, parent_.c_str(), 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS) {
      return false;
    }
    const bool deleted = RegDeleteKeyA(parent, subkey_.c_str()) == ERROR_SUCCESS;
    RegCloseKey(parent);
    return deleted;
  }

 private:
  HKEY root_;
  std::string parent_;
  std::string subkey_;
  std::string path_;
};

}  // namespace

std::unique_ptr<SettingsStore> makeRegistrySettingsStore(HKEY root) {
  return std::make_unique<RegistryStore>(root, kSettingsParentKey, kSettingsSubkey);
}

}  // namespace win32

// The registry is the store on Windows: `path` names files on POSIX only.
std::unique_ptr<SettingsStore> makePlatformSettingsStore(const std::string& /*path*/) {
  return win32::makeRegistrySettingsStore(HKEY_CURRENT_USER);
}

std::unique_ptr<SettingsStore> makeHandheldSettingsStore(const std::string& port,
                                                         const std::string& /*settingsPath*/) {
  return std::make_unique<win32::RegistryStore>(HKEY_CURRENT_USER, win32::kHandheldParentKey,
                                                handheldRecordName(port));
}

}  // namespace vk
