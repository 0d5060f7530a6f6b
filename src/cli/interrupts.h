// Ctrl-C, termination requests and hang-ups (SIGINT, SIGTERM, SIGHUP; the
// console's control events on Windows, its closing included) are counted instead of ending the
// process, so that a flash can stop where the handheld is safe. The count is read by polling.
#pragma once

#include <cstdio>

namespace vk::cli {

void countInterrupts();
int interruptCount();

// While held, the console's closing (Windows) waits before it lets the
// system end the process; no effect on POSIX, where signals are counted.
void holdConsoleClose(bool hold);

// Flushes stdout and stderr before an interrupt ends the process. Not
// fflush(NULL): that waits for stdin's lock, which a question's pending
// read holds until Enter.
inline void flushOutputs() {
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace vk::cli
