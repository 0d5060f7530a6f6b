#include "platform/win32/settings_store_win32.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace vk::win32 {
namespace {

constexpr DWORD kFlashPending = 1;
constexpr DWORD kUsbLink = 1;
constexpr DWORD kSerialLink = 0;
// A key holds only the seven values; the scan still stops somewhere if a
// broken key keeps reporting values too large for the buffers.
constexpr DWORD kMaxValuesScanned = 4096;

class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

void setNumber(HKEY key, const char* name, DWORD number) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

// Stores exactly `bytes` bytes of text. RegSetValueEx counts one more byte
// when the text's last byte is not zero and the byte after it is (taking it
// for a forgotten terminator, and reading past the given count to see it):
// the copy carries a non-zero byte after its end so that the count holds.
void setText(HKEY key, const char* name, const char* text, size_t bytes) {
  constexpr BYTE kNotATerminator = 0xFF;
  std::vector<BYTE> data(text, text + bytes);
  data.push_back(kNotATerminator);
  RegSetValueExA(key, name, 0, REG_SZ, data.data(), static_cast<DWORD>(bytes));
}

// `text` cut or padded with zero bytes to exactly `bytes` bytes.
void setFixedText(HKEY key, const char* name, const std::string& text, size_t bytes) {
  std::string padded = text.substr(0, bytes);
  padded.resize(bytes, '\0');
  setText(key, name, padded.data(), bytes);
}

void setUnterminatedText(HKEY key, const char* name, const std::string& text) {
  setText(key, name, text.data(), text.size());
}

// One enumerated value: its data bytes as stored (at most kValueDataBytes).
struct ValueData {
  const BYTE* bytes;
  DWORD size;
};

void readFlash(const ValueData& data, LoadedFlashSettings* loaded) {
  // Only the lowest byte counts: 257 reads as 1, the text "1" as 0.
  loaded->flash = data.size > 0 && data.bytes[0] == kFlashPending ? 1 : 0;
}

void readFlashFile(const ValueData& data, LoadedFlashSettings* loaded) {
  const size_t size = std::min<size_t>(data.size, kImagePathMaxBytes);
  const char* text = reinterpret_cast<const char*>(data.bytes);
  loaded->imagePath.assign(text, strnlen(text, size));
  loaded->rememberedImage = true;
}

struct ValueReader {
  const char* name;
  void (*read)(const ValueData&, LoadedFlashSettings*);
};

constexpr ValueReader kValueReaders[] = {
    {"Flash", readFlash},
    {"FlashFile", readFlashFile},
};

void readValue(const char* name, const ValueData& data, LoadedFlashSettings* loaded) {
  for (const ValueReader& reader : kValueReaders) {
    if (_stricmp(name, reader.name) == 0) {
      reader.read(data, loaded);
      return;
    }
  }
}

}  // namespace

void saveFlashSettings(HKEY root, const FlashSettingsValues& values) {
  KeyHandle key;
  if (RegCreateKeyExA(root, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  setNumber(key.get(), "Flash", kFlashPending);
  setFixedText(key.get(), "Language", values.languageName, kLanguageNameBytes);
  setFixedText(key.get(), "ModelID", values.modelId, kModelIdBytes);
  setFixedText(key.get(), "Lang", values.languageCode, kLanguageCodeBytes);
  setFixedText(key.get(), "Version", values.romVersion, kRomVersionBytes);
  setNumber(key.get(), "USB", values.serialLink ? kSerialLink : kUsbLink);
  setUnterminatedText(key.get(), "FlashFile", values.imagePath);
}

void loadFlashSettings(HKEY root, LoadedFlashSettings* loaded) {
  loaded->flash = 0;
  KeyHandle key;
  if (RegOpenKeyExA(root, kSettingsKey, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return;
  for (DWORD index = 0; index < kMaxValuesScanned; ++index) {
    char name[kValueNameChars] = {};
    BYTE data[kValueDataBytes] = {};
    DWORD nameChars = kValueNameChars;
    DWORD dataBytes = kValueDataBytes;
    const LONG status =
        RegEnumValueA(key.get(), index, name, &nameChars, nullptr, nullptr, data, &dataBytes);
    // A value too large for the buffers is passed over; any other error
    // (no more items among them) ends the scan.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    name[kValueNameChars - 1] = '\0';
    readValue(name, ValueData{data, std::min(dataBytes, kValueDataBytes)}, loaded);
  }
}

void deleteFlashSettings(HKEY root) {
  KeyHandle parent;
  if (RegOpenKeyExA(root, kSettingsParentKey, 0, KEY_ALL_ACCESS, parent.out()) != ERROR_SUCCESS) {
    return;
  }
  RegDeleteKeyA(parent.get(), kSettingsSubkey);
}

}  // namespace vk::win32
