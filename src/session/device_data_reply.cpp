#include "session/device_data_reply.h"

#include <algorithm>
#include <cstring>

namespace vk::session {
namespace {

constexpr char kSerialMark[] = "Ser";
constexpr char kModelMark[] = "Lumo";
constexpr uint16_t kLastSingleByteUnit = 0x7F;
constexpr char kDefaultChar = '?';
constexpr size_t kSlotBytes = kSlotUnits * 2;

uint16_t unitAt(const uint8_t* bytes, size_t index) {
  return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

}  // namespace

std::string slotText(const uint8_t* slot) {
  std::string text;
  for (size_t i = 0; i < kMaxSlotChars; ++i) {
    uint16_t unit = unitAt(slot, i);
    if (unit == 0) break;
    text += unit <= kLastSingleByteUnit ? static_cast<char>(unit) : kDefaultChar;
  }
  return text;
}

uint32_t leadingNumberSaturated(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
  }
  return static_cast<uint32_t>(value);
}

std::optional<DeviceDataFields> parseDeviceDataReply(const std::vector<uint8_t>& reply) {
  if (reply.size() < kDeviceDataReplyBytes) return std::nullopt;
  std::string slots[kSlotCount];
  for (size_t i = 0; i < kSlotCount; ++i) slots[i] = slotText(reply.data() + i * kSlotBytes);

  DeviceDataFields fields;
  fields.romVersion = slots[0].substr(0, kRomVersionChars);
  if (slots[0].size() > kLanguageOffset) {
    fields.languageCode = slots[0].substr(kLanguageOffset, kMaxLanguageChars);
  }
  fields.model = slots[1];
  fields.modelId = slots[1].substr(0, kModelIdChars);
  fields.serialLink = slots[1].find(kSerialMark) != std::string::npos;
  fields.isLumo = slots[1].find(kModelMark) != std::string::npos;
  fields.flashSizeMB = leadingNumberSaturated(slots[2]);
  return fields;
}

std::vector<uint8_t> makeDeviceDataReply(const std::string& slot0, const std::string& slot1,
                                         const std::string& slot2) {
  std::vector<uint8_t> reply(kDeviceDataReplyBytes, 0);
  const std::string* slots[kSlotCount] = {&slot0, &slot1, &slot2};
  for (size_t i = 0; i < kSlotCount; ++i) {
    const std::string& text = *slots[i];
    for (size_t c = 0; c < text.size() && c < kMaxSlotChars; ++c) {
      reply[i * kSlotBytes + 2 * c] = static_cast<uint8_t>(text[c]);
    }
  }
  return reply;
}

}  // namespace vk::session
