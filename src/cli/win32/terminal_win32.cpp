#include <io.h>
#include <windows.h>

#include "cli/terminal.h"

namespace vk::cli {
namespace {

HANDLE consoleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

bool isTerminal(std::FILE* stream) {
  return _isatty(_fileno(stream)) != 0;
}

int terminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(consoleOf(stream), &info)) return kUnknownColumns;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool textIsUtf8() {
  return GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace vk::cli
