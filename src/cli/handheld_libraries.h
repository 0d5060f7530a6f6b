// The handheld libraries vkflash copies to a handheld that runs its system,
// checked on the desktop before anything connects: a missing one is named
// with the place it was looked for and where it comes from.
#pragma once

#include <string>

namespace vk::cli {

// Empty when `library` can be opened in `directory`; else the sentence that
// names the file, the directory and where the file comes from.
std::string missingLibrarySentence(const std::string& directory, const char* library);

}  // namespace vk::cli
