// The connected handheld's identity as the wizard compares it with an image.
#pragma once

#include <cstdint>
#include <string>

namespace vk {

struct DeviceIdentity {
  // Field capacities in characters (the stored fields hold one more byte for
  // the terminator); setters cut longer texts.
  static constexpr size_t kModelIdChars = 14;
  static constexpr size_t kLanguageChars = 9;
  static constexpr size_t kRomVersionChars = 19;
  static constexpr size_t kBootloaderKindChars = 3;

  std::string modelId;
  std::string languageCode;
  std::string romVersion;
  std::string bootloaderKind;  // "NBT" or "WBT"
  uint32_t flashSizeMB = 0;

  void setModelId(std::string_view text) { modelId = cut(text, kModelIdChars); }
  void setLanguageCode(std::string_view text) { languageCode = cut(text, kLanguageChars); }
  void setRomVersion(std::string_view text) { romVersion = cut(text, kRomVersionChars); }
  void setBootloaderKind(std::string_view text) {
    bootloaderKind = cut(text, kBootloaderKindChars);
  }

 private:
  // Zero-terminated semantics: a text ends at its first zero byte.
  static std::string cut(std::string_view text, size_t limit) {
    std::string out(text.substr(0, limit));
    return out.substr(0, out.find('\0'));
  }
};

}  // namespace vk
