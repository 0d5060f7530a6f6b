// Settings seam: the one key of persisted values the suite keeps, modelled on
// the registry key HKEY_CURRENT_USER "Software\VkFlashUtility".
//
// Win32: the registry itself (RegCreateKeyExA with KEY_ALL_ACCESS, a
// non-volatile key without class; RegOpenKeyExA for reading; RegSetValueExA;
// RegEnumValueA; RegDeleteKeyA on "Software").
// POSIX: one file under the XDG config directory holding the same names,
// types and bytes, replaced atomically (temporary file, then rename) on every
// write, read defensively (a truncated or garbage file reads as no key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vk {

// Registry value types (REG_SZ, REG_BINARY, REG_DWORD).
constexpr uint32_t kValueText = 1;
constexpr uint32_t kValueBinary = 3;
constexpr uint32_t kValueNumber = 4;

// RegEnumValueA results the readers tell apart (any other non-zero value is
// a failure of its own).
constexpr uint32_t kEnumOk = 0;
constexpr uint32_t kEnumMoreData = 234;     // ERROR_MORE_DATA: name or data does not fit
constexpr uint32_t kEnumNoMoreItems = 259;  // ERROR_NO_MORE_ITEMS

// One value as enumeration returns it.
struct SettingsValue {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;  // exactly the stored bytes
};

// An open key. Closed when destroyed.
class SettingsKey {
 public:
  virtual ~SettingsKey() = default;
  // RegSetValueExA: stores `size` bytes of `data` under `name` with `type`.
  virtual bool setValue(const std::string& name, uint32_t type, const uint8_t* data,
                        uint32_t size) = 0;
  // RegEnumValueA at `index` with a name buffer of `nameCapacity` characters
  // and a data buffer of `dataCapacity` bytes (both counts include any
  // terminator): kEnumOk and `value` filled, kEnumMoreData when the name
  // (with its terminator) or the data does not fit, kEnumNoMoreItems past the
  // last value, another code on any other failure.
  virtual uint32_t enumValue(uint32_t index, size_t nameCapacity, size_t dataCapacity,
                             SettingsValue* value) = 0;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Creates or opens the key for writing; nullptr when that fails.
  virtual std::unique_ptr<SettingsKey> create() = 0;
  // Opens an existing key for reading; nullptr when there is none.
  virtual std::unique_ptr<SettingsKey> openForRead() = 0;
  // Deletes the key with all its values; false when it could not be deleted
  // (a missing key included).
  virtual bool deleteKey() = 0;
};

// This platform's store. POSIX: the file `path`, or when it is empty
// "$XDG_CONFIG_HOME/vkflash/settings" ("~/.config/vkflash/settings" when
// XDG_CONFIG_HOME is unset or not absolute).
std::unique_ptr<SettingsStore> makePlatformSettingsStore(const std::string& path = {});

// The record of one handheld of several flashed at once, kept apart from the
// one key above (which the wizard reads) and named after its port:
// `handheldRecordName(port)` is the port's name with every character other
// than a letter, a digit, '.', '-' or '_' written as "%XX", so that no two
// ports share a record and the name is one file or key name.
std::string handheldRecordName(const std::string& port);
// POSIX: the file "handhelds/<name>" beside the settings file (the one
// `settingsPath` names, or the default one). Win32: the key
// "Software\VkFlashUtility Handhelds\<name>" of the current user.
std::unique_ptr<SettingsStore> makeHandheldSettingsStore(const std::string& port,
                                                         const std::string& settingsPath = {});

}  // namespace vk
