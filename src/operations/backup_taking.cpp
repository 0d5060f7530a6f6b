#include "operations/backup_taking.h"

#include <fmt/format.h>

#include <fstream>

#include "flash/chunk_sinks.h"
#include "flash/rom_image.h"
#include "operations/flash_read_session.h"
#include "operations/printable.h"

namespace vk {

std::vector<FlashRange> backupRanges(uint64_t imageBytes, int flashMB) {
  uint64_t eraseBytes = 0;
  if (imageBytes > kStartBlockFileOffset) {
    eraseBytes = imageBytes - kStartBlockFileOffset;
  } else if (flashMB > 0) {
    eraseBytes = flashBytesFor(flashMB) - kEraseStartAddress;
  }
  if (eraseBytes == 0 || eraseBytes > UINT32_MAX - kEraseStartAddress) return {};
  return {{kIdentityBlockAddress, kIdentityBlockBytes},
          {kEraseStartAddress, static_cast<uint32_t>(eraseBytes)}};
}

std::string prepareBackupFiles(const std::string& outPath) {
  for (const std::string& path : {outPath, sidecarPathFor(outPath)}) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return fmt::format("cannot write {}", printable(path));
  }
  return {};
}

BackupResult takeBackup(BlockSource& source, ReadObserver& display, const DeviceIdentity& device,
                        const std::vector<FlashRange>& ranges, const std::string& outPath,
                        std::atomic<FlashReader*>* reading) {
  BackupResult result;
  FileSink sink(outPath, false);
  if (!sink.isOpen()) {
    result.error = fmt::format("cannot write {}", printable(outPath));
    return result;
  }
  for (const FlashRange& range : ranges) {
    display.stage(
        fmt::format("backing up {}..{}", hexAddress(range.address), hexAddress(range.end())));
    FlashReader reader(source, sink);
    if (reading != nullptr) *reading = &reader;
    result.read = readShowingProgress(reader, display, range);
    if (reading != nullptr) *reading = nullptr;
    if (!result.read.complete) {
      result.failed = range;
      return result;
    }
    result.sidecar.ranges.push_back({range.address, range.length, {}});
  }
  std::optional<std::vector<std::string>> digests = hashRanges(outPath, result.sidecar.ranges);
  if (!digests) {
    result.error = fmt::format("cannot read back {}", printable(outPath));
    return result;
  }
  for (size_t i = 0; i < digests->size(); ++i) result.sidecar.ranges[i].sha256 = (*digests)[i];
  result.sidecar.identity = device;
  result.sidecar.date = utcNow();
  std::ofstream out(sidecarPathFor(outPath), std::ios::binary | std::ios::trunc);
  out << sidecarText(result.sidecar);
  out.flush();
  if (!out) {
    result.error = fmt::format("cannot write {}", printable(sidecarPathFor(outPath)));
    return result;
  }
  result.complete = true;
  return result;
}

}  // namespace vk
