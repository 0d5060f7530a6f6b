// The texts the check recognises: the OEM code beside "JEX OEM", an erased
// reply, a usable identity record. Pure functions over one reply line.
#pragma once

#include <string>
#include <string_view>

namespace vk {

// The OEM code of a line that holds "JEX OEM": the three characters right
// before the first marker when they are one of the ten OEM codes, else the
// first of the ten (in table order) found anywhere in the line; empty when
// the line has no marker or no code.
std::string oemCodeOf(std::string_view line);

// The line's 512 characters from index 10 on are all 0xFF (an erased block).
bool isErasedReply(std::string_view line);

struct IdentityFields {
  std::string modelId;         // line index 4-12, not mapped
  std::string bootloaderKind;  // 14-16
  std::string languageCode;    // 18-20
};

// The identity record in a reply line: usable when it holds "Lumo" or
// "LUMO", "WBT" or "NBT", and one of the eleven identity codes; else all
// fields are empty. Fields are cut where the line ends.
IdentityFields identityFieldsOf(std::string_view line);

}  // namespace vk
