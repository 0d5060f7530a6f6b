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
// The handheld's flash could not be read whole (read-flash, backup, verify):
// the output file keeps every byte that arrived whole, and no other.
constexpr int kReadFailedExitCode = 4;
// A backup's data does not match its record (or the record is unusable):
// nothing is sent to the handheld.
constexpr int kBadBackupExitCode = 5;
// patch --dry-run: the identity record's language differs from the OEM
// block's, so a repair is needed (nothing was written).
constexpr int kRepairNeededExitCode = 6;
// Ctrl-C or a termination request ended the run (128 + SIGINT).
constexpr int kInterruptedExitCode = 130;

}  // namespace vk::cli
