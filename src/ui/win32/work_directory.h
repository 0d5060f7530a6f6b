// The working directory of a run: the current directory at start.
#pragma once

#include <string>

namespace vk {

// The current directory (at most 260 characters; empty when it does not fit).
std::string currentDirectory();

}  // namespace vk
