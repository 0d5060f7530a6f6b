// The reply of GetDeviceData: three UTF-16 slots of 25 code units (150 bytes):
// slot 0 "VVVVVVV LLL" (ROM version, separator, language code), slot 1 the
// model text, slot 2 the flash size in MB as decimal digits. Each slot is
// read up to its first zero unit and at most 24 units, whatever the reply
// holds; a reply shorter than 150 bytes is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vk::session {

constexpr size_t kSlotUnits = 25;
constexpr size_t kSlotCount = 3;
constexpr size_t kMaxSlotChars = kSlotUnits - 1;
constexpr size_t kDeviceDataReplyBytes = kSlotUnits * kSlotCount * 2;  // 150
constexpr size_t kRomVersionChars = 7;
constexpr size_t kLanguageOffset = 8;
constexpr size_t kMaxLanguageChars = 9;
constexpr size_t kModelIdChars = 13;

struct DeviceDataFields {
  std::string romVersion;    // slot 0, characters 0 to 6
  std::string languageCode;  // slot 0, characters 8 on (at most 9)
  std::string model;         // slot 1, whole
  std::string modelId;       // slot 1, characters 0 to 12
  uint32_t flashSizeMB = 0;  // slot 2's leading digits, saturated
  bool serialLink = false;   // slot 1 contains "Ser"
  bool isLumo = false;       // slot 1 contains "Lumo"
};

// The reply's fields; nothing when it is shorter than 150 bytes.
std::optional<DeviceDataFields> parseDeviceDataReply(const std::vector<uint8_t>& reply);

// One slot converted to the desktop's single-byte text: units above 0x7F
// become '?', as the ANSI conversion's default character.
std::string slotText(const uint8_t* slot);

// Leading decimal digits of `text` as a number (0 without digits); a
// number beyond 32 bits gives the largest one.
uint32_t leadingNumberSaturated(const std::string& text);

// The three slots as a reply (for the virtual handheld and tests): each text
// cut at 24 units and zero-padded to 25.
std::vector<uint8_t> makeDeviceDataReply(const std::string& slot0, const std::string& slot1,
                                         const std::string& slot2);

}  // namespace vk::session
