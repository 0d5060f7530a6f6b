#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

#include "cli/terminal.h"

namespace vk::cli {

bool isTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) != 0;
}

int terminalColumns(std::FILE* stream) {
  struct winsize size {};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return kUnknownColumns;
  return size.ws_col;
}

// The program itself keeps the "C" locale: only the user's code set is read.
bool textIsUtf8() {
  std::string before = std::setlocale(LC_CTYPE, nullptr);
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  }
  std::setlocale(LC_CTYPE, before.c_str());
  return utf8;
}

}  // namespace vk::cli
