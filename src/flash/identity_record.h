// The identity record as the bootloader sends it back: "JEXS", then the
// model name (9 characters), a blank, the bootloader kind, a blank and the
// language code.
#pragma once

#include <string>
#include <string_view>

namespace vk {

struct IdentityFields {
  bool usable = false;
  std::string modelId;         // reply index 4-12, as sent
  std::string bootloaderKind;  // 14-16
  std::string languageCode;    // 18-20
};

// Usable when the reply holds "Lumo" or "LUMO", "WBT" or "NBT", and one of
// the language codes of the table; else every field is empty. Fields are
// cut where the reply ends.
IdentityFields identityFieldsOf(std::string_view reply);

}  // namespace vk
