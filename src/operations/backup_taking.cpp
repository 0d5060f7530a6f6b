#include "operations/backup_taking.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "flash/chunk_sinks.h"
#include "flash/rom_image.h"
#include "flash/sha256.h"
#include "operations/flash_read_session.h"
#include "operations/printable.h"
#include "operations/reader_slot.h"
#include "operations/unit_check.h"

namespace vk {
namespace {

constexpr const char* kPartialSuffix = ".partial";

// Each chunk goes to the file and into the range's running SHA-256; the
// identity block's bytes are kept for the unit's fingerprint.
class CheckedSink : public ChunkSink {
 public:
  CheckedSink(ChunkSink& file, bool keep) : file_(file), keep_(keep) {}
  bool take(uint32_t address, const std::vector<uint8_t>& data) override {
    if (!file_.take(address, data)) return false;
    hash_.update(data.data(), data.size());
    if (keep_) kept_.insert(kept_.end(), data.begin(), data.end());
    return true;
  }
  std::string digest() { return hexDigest(hash_.finish()); }
  const std::vector<uint8_t>& kept() const { return kept_; }

 private:
  ChunkSink& file_;
  bool keep_;
  Sha256 hash_;
  std::vector<uint8_t> kept_;
};

bool isIdentityBlock(const FlashRange& range) {
  return range.address == kIdentityBlockAddress && range.length == kIdentityBlockBytes;
}

bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

bool renamed(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return !error;
}

// The data file read again gives the digests of what arrived.
std::string readBackProblem(const std::string& partial, const BackupSidecar& sidecar) {
  std::optional<std::vector<std::string>> digests = hashRanges(partial, sidecar.ranges);
  if (!digests) return fmt::format("cannot read back {}", printable(partial));
  for (size_t i = 0; i < digests->size(); ++i) {
    if ((*digests)[i] != sidecar.ranges[i].sha256) {
      return fmt::format("{} does not read back as received", printable(partial));
    }
  }
  return {};
}

// The record, then both files under their own names.
std::string commitBackup(const std::string& outPath, const BackupSidecar& sidecar) {
  const std::string record = sidecarPathFor(outPath);
  {
    std::ofstream out(partialPathFor(record), std::ios::binary | std::ios::trunc);
    out << sidecarText(sidecar);
    out.flush();
    if (!out) return fmt::format("cannot write {}", printable(partialPathFor(record)));
  }
  if (!renamed(partialPathFor(outPath), outPath)) {
    return fmt::format("cannot rename the backup to {}", printable(outPath));
  }
  if (!renamed(partialPathFor(record), record)) {
    return fmt::format("cannot rename the record to {}", printable(record));
  }
  return {};
}

}  // namespace

std::string partialPathFor(const std::string& path) {
  return path + kPartialSuffix;
}

void discardPartialBackup(const std::string& outPath) {
  std::remove(partialPathFor(outPath).c_str());
  std::remove(partialPathFor(sidecarPathFor(outPath)).c_str());
}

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

std::string prepareBackupFiles(const std::string& outPath, bool replace) {
  for (const std::string& path : {outPath, sidecarPathFor(outPath)}) {
    if (!replace && exists(path)) {
      return fmt::format("{} exists; --force replaces it", printable(path));
    }
  }
  // Only a probe: the reading makes the file anew, so a run that ends
  // before it (no handheld, Ctrl-C while the link opens) leaves nothing.
  const std::string partial = partialPathFor(outPath);
  bool writable = static_cast<bool>(std::ofstream(partial, std::ios::binary | std::ios::trunc));
  std::remove(partial.c_str());
  if (!writable) return fmt::format("cannot write {}", printable(outPath));
  return {};
}

BackupResult takeBackup(BlockSource& source, ReadObserver& display, const DeviceIdentity& device,
                        const std::vector<FlashRange>& ranges, const std::string& outPath,
                        std::atomic<FlashReader*>* reading) {
  BackupResult result;
  const std::string partial = partialPathFor(outPath);
  FileSink file(partial, false);
  if (!file.isOpen()) {
    result.error = fmt::format("cannot write {}", printable(outPath));
    return result;
  }
  std::vector<uint8_t> identityBlock;
  for (const FlashRange& range : ranges) {
    display.stage("backing up " + rangeText(range.address, range.end()));
    CheckedSink sink(file, isIdentityBlock(range));
    FlashReader reader(source, sink);
    publishReader(reading, reader);
    result.read = readShowingProgress(reader, display, range);
    withdrawReader(reading, reader);
    if (!result.read.complete) {
      result.failed = range;
      return result;
    }
    result.sidecar.ranges.push_back({range.address, range.length, sink.digest()});
    if (isIdentityBlock(range)) identityBlock = sink.kept();
  }
  result.sidecar.identity = device;
  result.sidecar.date = utcNow();
  result.sidecar.fingerprint = handheldFingerprint(identityBlock);
  result.error = readBackProblem(partial, result.sidecar);
  if (result.error.empty()) result.error = commitBackup(outPath, result.sidecar);
  result.complete = result.error.empty();
  return result;
}

}  // namespace vk
