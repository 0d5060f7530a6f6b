#include "flash/identity_record.h"

#include "flash/language.h"

namespace vk {
namespace {

constexpr size_t kReplyModelOffset = 4;
constexpr size_t kModelChars = 9;
constexpr size_t kReplyKindOffset = 14;
constexpr size_t kReplyLanguageOffset = 18;
constexpr size_t kCodeChars = 3;

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool usable(std::string_view reply) {
  bool model = has(reply, "Lumo") || has(reply, "LUMO");
  bool kind = has(reply, "WBT") || has(reply, "NBT");
  bool language = false;
  for (const LanguageInfo& row : kLanguages) language = language || has(reply, row.code);
  return model && kind && language;
}

std::string field(std::string_view reply, size_t offset, size_t chars) {
  return offset < reply.size() ? std::string(reply.substr(offset, chars)) : std::string();
}

}  // namespace

IdentityFields identityFieldsOf(std::string_view reply) {
  if (!usable(reply)) return {};
  return {true, field(reply, kReplyModelOffset, kModelChars),
          field(reply, kReplyKindOffset, kCodeChars),
          field(reply, kReplyLanguageOffset, kCodeChars)};
}

}  // namespace vk
