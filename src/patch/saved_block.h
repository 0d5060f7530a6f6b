// The identity block saved beside the log before it is erased, and its
// record "<file>.json": address, length, SHA-256, the unit's fingerprint and
// the identity text before and after the repair. `patch --restore` takes a
// saved block only with a record that describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash/unit_fingerprint.h"

namespace vk {

struct SavedBlockRecord {
  uint32_t address = 0;
  uint32_t length = 0;
  std::string sha256;
  UnitFingerprint fingerprint;
  std::string identityBefore;  // the identity text as read (printable)
  std::string identityAfter;   // as the repair writes it (printable)
};

// The record of `block` as read and `after` as it is to be written; the
// fingerprint's OEM part from `oemRead` (the reserved-area read that holds
// the OEM block) when given.
SavedBlockRecord savedBlockRecordOf(const std::vector<uint8_t>& block,
                                    const std::vector<uint8_t>& after,
                                    const std::vector<uint8_t>& oemRead = {});

// "<path>.json".
std::string savedBlockRecordPath(const std::string& blockPath);

// Writes the block and its record; false when either could not be written.
bool writeSavedBlock(const std::string& path, const std::vector<uint8_t>& block,
                     const SavedBlockRecord& record);

// The block at `path` and its record, both checked: the record is whole and
// names the identity block, the file is one block whose digest and
// fingerprint are the record's. On a problem, `problem` says which.
std::optional<std::vector<uint8_t>> loadSavedBlock(const std::string& path,
                                                   SavedBlockRecord* record, std::string* problem);

// The 17 identity characters at 0x2800 as printable text (\xNN escapes).
std::string identityTextOf(const std::vector<uint8_t>& block);

// The block holds a usable identity record at 0x2800.
bool holdsIdentityRecord(const std::vector<uint8_t>& block);

}  // namespace vk
