// What vkflash needs to know about the terminal it writes to.
#pragma once

#include <cstdio>

namespace vk::cli {

constexpr int kUnknownColumns = 0;

bool isTerminal(std::FILE* stream);
// The terminal's width now (it may change between calls), or kUnknownColumns.
int terminalColumns(std::FILE* stream);
// True when the user's locale (POSIX) or the console's code page (Windows)
// is UTF-8: names are then printed as they are.
bool textIsUtf8();

}  // namespace vk::cli
