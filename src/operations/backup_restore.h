// Writing a backup back. The record and the data are checked before
// anything is sent, the handheld's model against the backup's. The identity
// block goes first, as the patch tool writes it (one 0x4000-byte block);
// each range is loaded into memory and checked against its record's SHA-256
// right before its erase, written with the download's erase and block
// protocol, and read back against those bytes. The identity block is written
// once more when its read-back differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash/device_identity.h"
#include "flash/flash_engine.h"
#include "flash/flash_reader.h"
#include "operations/backup_sidecar.h"
#include "operations/flash_range.h"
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

enum class RestoreOutcome {
  restored,
  interrupted,    // stopped between blocks or ranges on request
  backupChanged,  // a range no longer matches its record: not erased
  failed,
};
struct RestoreResult {
  RestoreOutcome outcome = RestoreOutcome::restored;
  std::string problem;           // what failed, or how the backup changed
  FlashRange range;              // the range that ended the restore
  bool readBackDiffers = false;  // failed: the flash read back differs from the backup
};

// True for the identity block as a backup holds it.
bool isIdentityRange(const BackupRange& range);

// The identity block first, then the other ranges in the record's order,
// each with its offset in the data file.
struct PlannedRange {
  BackupRange range;
  uint64_t offset = 0;
};
std::vector<PlannedRange> restoreOrder(const BackupSidecar& sidecar);

// The range's bytes from the data file; empty (and why) when they cannot be
// read or no longer match the record's SHA-256.
std::vector<uint8_t> loadCheckedRange(const std::string& path, const PlannedRange& planned,
                                      std::string* problem);

// Writes every range of `sidecar` from the file at `path`. A stop between
// blocks asked of `engine` lets the block in flight finish and ends the run
// before the next block or the next range's erase, never between an erase
// and its first block. From each erase until its first block is written
// (the identity block: until it is read back) the observer hears of a
// write section: nothing may end the program in between.
RestoreResult restoreBackup(FlashEngine& engine, BlockSource& source, ReadObserver& observer,
                            const std::string& path, const BackupSidecar& sidecar);

}  // namespace vk
