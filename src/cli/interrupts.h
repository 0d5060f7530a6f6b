// Ctrl-C and termination requests (SIGINT, SIGTERM; the console's control
// events on Windows) are counted instead of ending the process, so that a
// flash can stop where the handheld is safe. The count is read by polling.
#pragma once

namespace vk::cli {

void countInterrupts();
int interruptCount();

}  // namespace vk::cli
