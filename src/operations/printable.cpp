#include "operations/printable.h"

#include <fmt/format.h>

#include <atomic>

namespace vk {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstNonAscii = 0x80;
// U+0080..U+009F (C1 controls) are encoded as 0xC2 0x80..0x9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kFirstAfterC1 = 0xA0;

std::atomic<bool> gUtf8Text{false};

struct LeadRow {
  unsigned char first, last;  // the lead byte's range
  size_t length;
  unsigned char secondMin, secondMax;  // the second byte's range (no overlong forms, no surrogates)
};

constexpr LeadRow kLeads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

bool continuation(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

bool isC1Control(std::string_view character) {
  return character.size() == 2 && static_cast<unsigned char>(character[0]) == kC1Lead &&
         static_cast<unsigned char>(character[1]) < kFirstAfterC1;
}

std::string escaped(unsigned char byte) {
  return fmt::format("\\x{:02x}", byte);
}

}  // namespace

size_t utf8CharLength(std::string_view text) {
  if (text.empty()) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  if (lead < kFirstNonAscii) return 1;
  for (const LeadRow& row : kLeads) {
    if (lead < row.first || lead > row.last) continue;
    if (text.size() < row.length) return 0;
    auto second = static_cast<unsigned char>(text[1]);
    if (second < row.secondMin || second > row.secondMax) return 0;
    for (size_t i = 2; i < row.length; ++i) {
      if (!continuation(static_cast<unsigned char>(text[i]))) return 0;
    }
    return row.length;
  }
  return 0;
}

void allowUtf8Text(bool allow) {
  gUtf8Text = allow;
}

std::string printable(std::string_view raw) {
  bool utf8 = gUtf8Text;
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    auto byte = static_cast<unsigned char>(raw[i]);
    size_t length = byte >= kFirstNonAscii && utf8 ? utf8CharLength(raw.substr(i)) : 0;
    if (length > 1 && !isC1Control(raw.substr(i, length))) {
      out.append(raw.substr(i, length));
      i += length;
      continue;
    }
    bool control = byte < kFirstPrintable || byte >= kDelete;
    out += control ? escaped(byte) : std::string(1, raw[i]);
    ++i;
  }
  return out;
}

std::string jsonPath(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    size_t length = utf8CharLength(raw.substr(i));
    if (length == 0) {
      out += escaped(static_cast<unsigned char>(raw[i]));
      ++i;
    } else {
      out.append(raw.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string jsonText(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vk
