// Writing a backup back. Each range is loaded into memory and checked
// against its record's SHA-256 right before its erase; the identity block
// goes first, as the patch tool writes it (one 0x4000-byte block), and is
// read back and compared with the loaded bytes, written once more on a
// difference; every other range is read back the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash/flash_engine.h"
#include "flash/flash_reader.h"
#include "operations/backup_sidecar.h"
#include "operations/flash_range.h"

namespace vk::cli {

// What a restore tells as it goes.
class RestoreObserver {
 public:
  virtual ~RestoreObserver() = default;
  virtual void stage(const std::string& text) = 0;
  // A write or read-back of `total` bytes starts, goes on, ends.
  virtual void bytesStart(uint64_t total) = 0;
  virtual void bytes(uint64_t done, uint64_t total) = 0;
  virtual void bytesEnd() = 0;
  // From the erase until its range's first block is written (the identity
  // block: written and read back), the range may be blank: nothing may end
  // the program in between.
  virtual void writeSection(bool entering) = 0;
};

enum class RestoreStatus {
  restored,
  interrupted,      // stopped between blocks or ranges on request
  backupChanged,    // a range no longer matches its record: not erased
  eraseFailed,      // the erase was not answered
  writeFailed,      // a block was not written
  readBackDiffers,  // the flash differs from the backup after the write
  readBackFailed,   // the read-back did not complete
};

struct RestoreOutcome {
  RestoreStatus status = RestoreStatus::restored;
  FlashRange range;        // the range that ended the restore
  uint32_t at = 0;         // the first differing address (readBackDiffers)
  std::string detail;      // the read's failure, or the file's problem
  int identityWrites = 0;  // writes of the identity block (1, or 2 after a difference)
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

RestoreOutcome restoreBackup(FlashEngine& engine, BlockSource& source, const std::string& path,
                             const BackupSidecar& sidecar, RestoreObserver& observer);

}  // namespace vk::cli
