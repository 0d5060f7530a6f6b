// The resume record in the settings store: its value names, their sizes and
// the mark of a pending update, all in this one place (the store's own key or
// file is the platform's, platform/settings_store.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk::session {

constexpr const char* kValueFlash = "Flash";
constexpr const char* kValueLanguage = "Language";
constexpr const char* kValueModelId = "ModelID";
constexpr const char* kValueLang = "Lang";
constexpr const char* kValueVersion = "Version";
constexpr const char* kValueUsb = "USB";
constexpr const char* kValueFlashFile = "FlashFile";
// Kept beside them by vkflash (the wizard passes them over): the port, the
// handheld ("model|bootloader kind|language") and the image's SHA-256, with
// the image they were kept for: when "FlashFile" names another (the wizard
// wrote the record since), they are stale and not used.
constexpr const char* kValuePort = "Port";
constexpr const char* kValueHandheld = "Handheld";
constexpr const char* kValueImageSha256 = "ImageSha256";
constexpr const char* kValueTargetImage = "TargetImage";

// "Flash" holds this while an update waits to be finished.
constexpr uint8_t kFlashPending = 1;

// Bytes stored for the fixed-size texts (text and zero bytes after it).
constexpr uint32_t kLanguageValueBytes = 20;
constexpr uint32_t kModelIdValueBytes = 15;
constexpr uint32_t kLangValueBytes = 10;
constexpr uint32_t kVersionValueBytes = 20;

// Enumeration buffers of loadFlashSettings.
constexpr size_t kEnumNameChars = 100;
constexpr size_t kEnumDataBytes = 260;
// "FlashFile" is taken up to this many bytes (room for the terminator).
constexpr size_t kMaxFlashFileBytes = kEnumDataBytes - 1;
// Enumeration gives up after this many indexes whatever the store answers.
constexpr uint32_t kMaxEnumIndexes = 4096;

}  // namespace vk::session
