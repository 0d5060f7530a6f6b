// Whether a backup is this handheld's: the handheld's identity block is read
// and its fingerprint compared with the one the backup's record carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash/flash_reader.h"
#include "flash/unit_fingerprint.h"
#include "operations/backup_sidecar.h"

namespace vk {

struct UnitCheck {
  FingerprintMatch match = FingerprintMatch::unknown;
  std::string why;  // unless same: why the unit is another, or cannot be checked
};

// The fingerprint of an identity block read from the handheld: empty when
// the block is blank (all 0xFF outside the identity text), which tells
// nothing about the unit.
UnitFingerprint handheldFingerprint(const std::vector<uint8_t>& identityBlock);

// Reads the identity block through `source` and compares.
UnitCheck checkUnit(BlockSource& source, const BackupSidecar& sidecar);

}  // namespace vk
