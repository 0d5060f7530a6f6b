#include <sys/ioctl.h>
#include <unistd.h>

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

}  // namespace vk::cli
