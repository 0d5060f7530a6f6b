// Every exit code of vkflash with its meaning: the footer of `vkflash --help`
// (the README's table holds the same rows).
#pragma once

namespace vk::cli {

struct ExitCodeRow {
  int code;
  const char* meaning;
};

// In ascending order of code.
extern const ExitCodeRow kExitCodeTable[];
extern const int kExitCodeTableRows;

// The rows as the help's footer: a heading, then one "  CODE  meaning" line each.
const char* exitCodeHelpText();

}  // namespace vk::cli
