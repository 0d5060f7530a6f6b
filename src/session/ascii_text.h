// ASCII case folding and UTF-16 widening for the session's fixed texts.
#pragma once

#include <string>
#include <string_view>

namespace vk::session {

std::string lowerAscii(std::string_view text);
// Each byte as one UTF-16 unit (the session's handheld names are ASCII).
std::u16string widen(std::string_view text);

}  // namespace vk::session
