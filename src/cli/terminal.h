// What vkflash needs to know about the terminal it writes to.
#pragma once

#include <cstdio>

namespace vk::cli {

constexpr int kUnknownColumns = 0;

bool isTerminal(std::FILE* stream);
// The terminal's width now (it may change between calls), or kUnknownColumns.
int terminalColumns(std::FILE* stream);

}  // namespace vk::cli
