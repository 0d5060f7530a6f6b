// The resume record: saved when a download starts, read at start and on the
// resume road, deleted once the handheld runs its system or a download ended
// well.
#include <algorithm>
#include <cstring>

#include "flash/language.h"
#include "platform/little_endian.h"
#include "session/device_session.h"
#include "session/settings_record.h"

namespace vk {
namespace {

// `text` and zero bytes after it, `size` bytes in all.
std::vector<uint8_t> fixedText(const std::string& text, uint32_t size) {
  std::vector<uint8_t> bytes(size, 0);
  std::memcpy(bytes.data(), text.data(), std::min<size_t>(text.size(), size));
  return bytes;
}

std::vector<uint8_t> number(uint32_t value) {
  std::vector<uint8_t> bytes;
  appendU32(bytes, value);
  return bytes;
}

struct SavedValue {
  const char* name;
  uint32_t type;
  std::vector<uint8_t> data;
};

// The text of a value up to its first zero byte, at most `limit` bytes.
std::string textOf(const std::vector<uint8_t>& data, size_t limit) {
  size_t length = 0;
  while (length < data.size() && length < limit && data[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(data.data()), length);
}

}  // namespace

void DeviceSession::saveFlashSettings() {
  std::unique_ptr<SettingsKey> key = settings_.create();
  if (!key) return;
  const DeviceIdentity& device = state_.device;
  const SavedValue values[] = {
      {session::kValueFlash, kValueNumber, number(session::kFlashPending)},
      {session::kValueLanguage, kValueText,
       fixedText(state_.languageDisplayName, session::kLanguageValueBytes)},
      {session::kValueModelId, kValueText, fixedText(device.modelId, session::kModelIdValueBytes)},
      {session::kValueLang, kValueText, fixedText(device.languageCode, session::kLangValueBytes)},
      {session::kValueVersion, kValueText,
       fixedText(device.romVersion, session::kVersionValueBytes)},
      {session::kValueUsb, kValueNumber, number(state_.serialLink ? 0 : 1)},
      {session::kValueFlashFile, kValueText,
       std::vector<uint8_t>(state_.imagePath.begin(), state_.imagePath.end())},
  };
  for (const SavedValue& value : values) {
    // A failed write is passed over; the next value is written.
    key->setValue(value.name, value.type, value.data.data(),
                  static_cast<uint32_t>(value.data.size()));
  }
}

int DeviceSession::loadFlashSettings() {
  std::unique_ptr<SettingsKey> key = settings_.openForRead();
  if (!key) return 0;
  int result = 0;
  for (uint32_t index = 0; index < session::kMaxEnumIndexes; ++index) {
    SettingsValue value;
    uint32_t status =
        key->enumValue(index, session::kEnumNameChars, session::kEnumDataBytes, &value);
    if (status == kEnumMoreData) continue;  // too large for the buffers: passed over
    if (status != kEnumOk) break;           // the end, or a key that cannot be read on
    if (equalsIgnoreCase(value.name, session::kValueFlash)) {
      result = !value.data.empty() && value.data[0] == session::kFlashPending ? 1 : 0;
    } else if (equalsIgnoreCase(value.name, session::kValueFlashFile)) {
      std::string path = textOf(value.data, session::kMaxFlashFileBytes);
      state_.imagePath = path;
      state_.rememberedImage = true;
    }
  }
  return result;
}

void DeviceSession::deleteFlashSettings() {
  settings_.deleteKey();  // a missing key is no failure worth telling
}

}  // namespace vk
