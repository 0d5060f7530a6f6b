// How a program's UI strings are loaded: the text of one string of its
// table in the desktop's code page, or nothing when the table has no such
// string. The wizard and the patch tool load theirs through it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vk {

using StringLoader = std::function<std::optional<std::string>(int id)>;

}  // namespace vk
