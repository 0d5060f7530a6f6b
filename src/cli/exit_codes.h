// vkflash's exit codes besides the numbered failures (100 and up), which are
// the error numbers of the update itself.
#pragma once

namespace vk::cli {

constexpr int kSuccessExitCode = 0;
// A file vkflash was asked to write (make-image, --log) could not be written,
// or an unexpected internal failure.
constexpr int kFileExitCode = 1;
// A command line that cannot be used as given.
constexpr int kUsageExitCode = 2;
// The user answered "no" (or nothing) to the confirmation: nothing written.
constexpr int kDeclinedExitCode = 3;
// Ctrl-C or a termination request ended the run (128 + SIGINT).
constexpr int kInterruptedExitCode = 130;

}  // namespace vk::cli
