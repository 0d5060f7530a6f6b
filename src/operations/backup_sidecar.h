// A flash backup is two files: the data (the ranges' bytes one after the
// other) and beside it "<data>.json", which names the ranges, the SHA-256 of
// each, the handheld's identity and the date, so a backup can be checked
// before anything is written back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash/device_identity.h"
#include "flash/unit_fingerprint.h"

namespace vk {

constexpr const char* kSidecarFormat = "vkflash-backup 1";

struct BackupRange {
  uint32_t address = 0;
  uint32_t length = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

struct BackupSidecar {
  std::vector<BackupRange> ranges;  // in the data file's order
  DeviceIdentity identity;          // model, kind and language of the handheld read
  std::string date;                 // UTC, "2026-12-13T02:40:00Z"
  // The unit the backup was taken from; empty parts in a record written
  // before it carried one (the unit then cannot be checked).
  UnitFingerprint fingerprint;
  uint64_t dataBytes() const;
};

std::string sidecarPathFor(const std::string& dataPath);

// The sidecar's JSON text; parsing gives nothing (and the reason) for a text
// that is not one.
std::string sidecarText(const BackupSidecar& sidecar);
std::optional<BackupSidecar> parseSidecar(const std::string& text, std::string* problem);

// Reads "<data>.json"; nothing (and the reason) when it cannot be read or used.
std::optional<BackupSidecar> loadSidecar(const std::string& dataPath, std::string* problem);

// Empty when the data file holds exactly the ranges' bytes and each range's
// SHA-256 matches; else what does not match.
std::string checkBackupData(const std::string& dataPath, const BackupSidecar& sidecar);

// The SHA-256 of each range, read from the data file in order.
std::optional<std::vector<std::string>> hashRanges(const std::string& dataPath,
                                                   const std::vector<BackupRange>& ranges);

// The current time as the sidecar writes it.
std::string utcNow();

}  // namespace vk
