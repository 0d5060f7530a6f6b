// The question before the handheld's flash is written.
#pragma once

#include <string>

namespace vk::cli {

// Prints `question` and " [y/N] " and reads one line of stdin: true only
// for "y" or "yes" (any case); "no", anything else and end of input are no.
bool askYesNo(const std::string& question);

}  // namespace vk::cli
