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

// A backup is written under temporary names beside OUT and OUT.json, and
// renamed to them only once it is complete and read back as received: a run
// that fails or is interrupted leaves an earlier backup as it was.
std::string partialPathFor(const std::string& path);

// Before anything is sent: refuses an existing OUT or OUT.json unless
// `replace`, and creates the temporary data file, so a path that cannot be
// written shows at once; empty, or the reason.
std::string prepareBackupFiles(const std::string& outPath, bool replace);

// Removes the temporary files of an unfinished backup (none after a
// complete one). Safe to call right before the process ends.
void discardPartialBackup(const std::string& outPath);

// Discards the unfinished backup's temporary files when it goes.
class PartialBackupCleanup {
 public:
  explicit PartialBackupCleanup(std::string outPath) : outPath_(std::move(outPath)) {}
  ~PartialBackupCleanup() { discardPartialBackup(outPath_); }
  PartialBackupCleanup(const PartialBackupCleanup&) = delete;
  PartialBackupCleanup& operator=(const PartialBackupCleanup&) = delete;

 private:
  std::string outPath_;
};

struct BackupResult {
  bool complete = false;
  BackupSidecar sidecar;
  ReadResult read;    // of the range that ended the backup
  FlashRange failed;  // that range
  std::string error;  // a file that could not be written
};

// Reads `ranges` through `source` into the temporary file, checks it
// against the SHA-256 of what arrived, writes its record with the unit's
// fingerprint (from the identity block, the first range), then renames both
// to `outPath` and its record.
BackupResult takeBackup(BlockSource& source, ReadObserver& display, const DeviceIdentity& device,
                        const std::vector<FlashRange>& ranges, const std::string& outPath,
                        std::atomic<FlashReader*>* reading = nullptr);

}  // namespace vk
