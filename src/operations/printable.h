// Texts that came from outside (image header fields, handheld answers, file
// names) made safe to print: control and non-ASCII bytes become \xNN escapes
// (a backslash stays, as Windows paths need it), so nothing reaches a terminal as a control
// sequence and every JSON string is valid UTF-8.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vk {

std::string printable(std::string_view raw);

// JSON text that never throws on invalid UTF-8 (such bytes are replaced).
std::string jsonText(const nlohmann::json& value, int indent = 2);

}  // namespace vk
