#include "cli/confirmation.h"

#include <cstdio>
#include <iostream>

#include "flash/language.h"

namespace vk::cli {

bool askYesNo(const std::string& question) {
  std::printf("%s [y/N] ", question.c_str());
  std::fflush(stdout);
  std::string answer;
  bool read = static_cast<bool>(std::getline(std::cin, answer));
  if (!read) std::printf("\n");  // end of input: the prompt's line is ended
  return read && (equalsIgnoreCase(answer, "y") || equalsIgnoreCase(answer, "yes"));
}

}  // namespace vk::cli
