// Writing a backup back. The record and the data are checked before
// anything is sent, the handheld's model against the backup's; each range
// is erased and written with the download's erase and block protocol (the
// identity block as one 0x4000-byte block, as the patch tool writes it),
// then read back and compared with the backup.
#pragma once

#include <optional>
#include <string>

#include "flash/device_identity.h"
#include "flash/flash_engine.h"
#include "flash/flash_reader.h"
#include "operations/backup_sidecar.h"
#include "operations/read_observer.h"

namespace vk {

// The record of the backup at `path`, checked with its data against a
// `flashMB` flash (-1: not known) and the ranges a restore may write; or
// why it cannot be used.
struct CheckedBackup {
  std::optional<BackupSidecar> sidecar;
  std::string problem;
};
CheckedBackup checkBackupForRestore(const std::string& path, int flashMB);

// Empty when the handheld is the model the backup was taken of; else why not.
std::string modelMismatch(const BackupSidecar& sidecar, const DeviceIdentity& device);

enum class RestoreOutcome { restored, interrupted, failed };
struct RestoreResult {
  RestoreOutcome outcome = RestoreOutcome::restored;
  std::string problem;  // what failed
};

// Writes every range of `sidecar` from the file at `path`. A stop between
// blocks asked of `engine` lets the block in flight finish and ends the run
// before the next block or the next range's erase, never between an erase
// and its first block.
RestoreResult restoreBackup(FlashEngine& engine, BlockSource& source, ReadObserver& observer,
                            const std::string& path, const BackupSidecar& sidecar);

}  // namespace vk
