// The resume record in the registry: HKEY_CURRENT_USER
// "Software\\VkFlashUtility" with its seven values.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace vk {

// What a download start records.
struct FlashSettingsValues {
  std::string languageName;  // the handheld's language display name
  std::string modelId;
  std::string languageCode;
  std::string romVersion;
  bool serialLink = false;
  std::string imagePath;
};

// What a start reads back.
struct LoadedFlashSettings {
  int flash = 0;                 // 1 when "Flash" holds 1 in its lowest byte
  bool rememberedImage = false;  // "FlashFile" was read
  std::string imagePath;
};

namespace win32 {

constexpr const char* kSettingsKey = "Software\\VkFlashUtility";
constexpr const char* kSettingsParentKey = "Software";
constexpr const char* kSettingsSubkey = "VkFlashUtility";

// Bytes stored for the fixed-size text values (the text, then zero bytes).
constexpr size_t kLanguageNameBytes = 20;
constexpr size_t kModelIdBytes = 15;
constexpr size_t kLanguageCodeBytes = 10;
constexpr size_t kRomVersionBytes = 20;

// The enumeration's buffers: a value whose name or data does not fit is
// passed over. "FlashFile" keeps one byte for the terminator.
constexpr DWORD kValueNameChars = 100;
constexpr DWORD kValueDataBytes = 260;
constexpr size_t kImagePathMaxBytes = kValueDataBytes - 1;

// Writes the seven values under `root` (HKEY_CURRENT_USER in the programs);
// failures are silent, as the record is only a resume hint.
void saveFlashSettings(HKEY root, const FlashSettingsValues& values);

// Reads "Flash" and "FlashFile" back; a key that cannot be opened reads as
// no record. `loaded` keeps its image path when "FlashFile" is not read.
void loadFlashSettings(HKEY root, LoadedFlashSettings* loaded);

// Removes the key with its values; a missing key is not an error.
void deleteFlashSettings(HKEY root);

}  // namespace win32
}  // namespace vk
