// Taking a backup: the identity block and the range a flash erases, read
// into one data file, then the record beside it with the SHA-256 of each
// range and the handheld's identity.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "flash/flash_reader.h"
#include "operations/backup_sidecar.h"
#include "operations/flash_range.h"
#include "operations/read_observer.h"

namespace vk {

// The identity block the patch tool rewrites as a whole.
constexpr uint32_t kIdentityBlockAddress = 0x20000;
constexpr uint32_t kIdentityBlockBytes = 0x4000;
// Where a flash's erase starts.
constexpr uint32_t kEraseStartAddress = 0x24000;

// The identity block, then the range the image's download erases (an image
// of `imageBytes`), or without an image everything from the erase start to
// the end of a `flashMB` flash. Empty when neither is known.
std::vector<FlashRange> backupRanges(uint64_t imageBytes, int flashMB);

// Creates the data file and its record empty, so a path that cannot be
// written shows before anything is sent; empty, or the reason.
std::string prepareBackupFiles(const std::string& outPath);

struct BackupResult {
  bool complete = false;
  BackupSidecar sidecar;
  ReadResult read;    // of the range that ended the backup
  FlashRange failed;  // that range
  std::string error;  // a file that could not be written
};

// Reads `ranges` through `source` into `outPath` and writes its record.
BackupResult takeBackup(BlockSource& source, ReadObserver& display, const DeviceIdentity& device,
                        const std::vector<FlashRange>& ranges, const std::string& outPath,
                        std::atomic<FlashReader*>* reading = nullptr);

}  // namespace vk
