// Texts that came from outside (image header fields, handheld answers, file
// names) made safe to print: control bytes, bytes that are not UTF-8 and
// (unless UTF-8 text is allowed) every non-ASCII byte become \xNN escapes (a
// backslash stays, as Windows paths need it), so nothing reaches a terminal
// as a control sequence and every JSON string is valid UTF-8.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vk {

std::string printable(std::string_view raw);

// Whether printable() keeps valid UTF-8 characters (a UTF-8 terminal or
// locale); off by default. C1 control characters are escaped either way.
void allowUtf8Text(bool allow);

// A file or port name as a JSON string: valid UTF-8 as it is (JSON escapes
// control characters itself), each byte that is not part of valid UTF-8 as
// the four characters \xNN (lower-case hexadecimal).
std::string jsonPath(std::string_view raw);

// The length of the valid UTF-8 character at the start of `text` (1 to 4),
// or 0 when its first byte does not begin one.
size_t utf8CharLength(std::string_view text);

// JSON text that never throws on invalid UTF-8 (such bytes are replaced).
std::string jsonText(const nlohmann::json& value, int indent = 2);

}  // namespace vk
