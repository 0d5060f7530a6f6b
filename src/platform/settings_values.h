// The values of one settings key held in memory, with the registry's
// enumeration rules, and their file form (used by the POSIX store and by
// test stores).
//
// File form, little-endian: the 8 bytes "VKSET001", u32 value count, then
// per value u32 name length, the name, u32 type, u32 data length, the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace vk {

// Bounds of the file form; a file outside them is refused as a whole.
constexpr uint32_t kMaxSettingsValues = 256;
constexpr uint32_t kMaxSettingsNameBytes = 16383;
constexpr uint32_t kMaxSettingsDataBytes = 1u << 20;

class SettingsValues {
 public:
  // Replaces a value of the same name (ignoring case) or adds one at the end.
  void set(const std::string& name, uint32_t type, const uint8_t* data, uint32_t size);
  // RegEnumValueA's rules (settings_store.h).
  uint32_t enumValue(uint32_t index, size_t nameCapacity, size_t dataCapacity,
                     SettingsValue* value) const;
  const std::vector<SettingsValue>& all() const { return values_; }

  std::vector<uint8_t> serialize() const;
  // Nothing when `bytes` is not a whole, well-formed file.
  static std::optional<SettingsValues> parse(const std::vector<uint8_t>& bytes);

 private:
  std::vector<SettingsValue> values_;
};

}  // namespace vk
