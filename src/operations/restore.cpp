#include "operations/restore.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>

#include "cli/printable.h"
#include "flash/sha256.h"
#include "operations/backup_taking.h"
#include "operations/flash_read_session.h"

namespace vk::cli {
namespace {

// The identity block is written once more after a read-back that differs.
constexpr int kIdentityWriteTries = 2;

// Compares each chunk with the bytes that were written; stops at the first
// difference.
class MemoryCompareSink : public ChunkSink {
 public:
  MemoryCompareSink(const std::vector<uint8_t>& expected, uint32_t firstAddress)
      : expected_(expected), firstAddress_(firstAddress) {}
  bool take(uint32_t address, const std::vector<uint8_t>& data) override {
    size_t offset = address - firstAddress_;
    for (size_t i = 0; i < data.size(); ++i) {
      if (offset + i >= expected_.size() || expected_[offset + i] != data[i]) {
        difference_ = address + static_cast<uint32_t>(i);
        return false;
      }
    }
    return true;
  }
  std::optional<uint32_t> firstDifference() const { return difference_; }

 private:
  const std::vector<uint8_t>& expected_;
  uint32_t firstAddress_;
  std::optional<uint32_t> difference_;
};

FlashRange flashRangeOf(const BackupRange& range) {
  return {range.address, range.length};
}

RestoreOutcome ended(RestoreStatus status, const BackupRange& range, std::string detail = {}) {
  RestoreOutcome outcome;
  outcome.status = status;
  outcome.range = flashRangeOf(range);
  outcome.detail = std::move(detail);
  return outcome;
}

RestoreOutcome readBack(BlockSource& source, const BackupRange& range,
                        const std::vector<uint8_t>& bytes, RestoreObserver& observer) {
  MemoryCompareSink sink(bytes, range.address);
  FlashReader reader(source, sink);
  observer.bytesStart(range.length);
  reader.onProgress(
      [&observer](const ReadProgress& progress) { observer.bytes(progress.done, progress.total); });
  ReadResult read = reader.read(range.address, range.length);
  observer.bytesEnd();
  if (sink.firstDifference()) {
    RestoreOutcome outcome = ended(RestoreStatus::readBackDiffers, range);
    outcome.at = *sink.firstDifference();
    return outcome;
  }
  if (!read.complete) {
    return ended(RestoreStatus::readBackFailed, range,
                 FlashReadSession::failureText(read, flashRangeOf(range)));
  }
  return ended(RestoreStatus::restored, range);
}

// Erase, blocks from memory, read-back. The write section ends once the
// first block is written, unless `wholeSection` keeps it to the caller.
RestoreOutcome writeOnce(FlashEngine& engine, BlockSource& source, const BackupRange& range,
                         const std::vector<uint8_t>& bytes, RestoreObserver& observer,
                         bool wholeSection) {
  bool inSection = true;
  auto leaveSection = [&] {
    if (inSection && !wholeSection) observer.writeSection(false);
    inSection = false;
  };
  observer.stage(fmt::format("writing {}..{}", hexAddress(range.address),
                             hexAddress(uint64_t{range.address} + range.length)));
  observer.writeSection(true);
  if (!engine.eraseRange(range.address, range.length)) {
    leaveSection();
    return ended(RestoreStatus::eraseFailed, range);
  }
  observer.bytesStart(range.length);
  bool written = engine.writeRange(range.address, range.length,
                                   [&](uint32_t at, uint8_t* out, uint32_t count) {
                                     if (at != 0) leaveSection();
                                     std::memcpy(out, bytes.data() + at, count);
                                     return true;
                                   });
  observer.bytesEnd();
  leaveSection();
  if (!written) {
    return ended(engine.stopBetweenBlocksRequested() ? RestoreStatus::interrupted
                                                     : RestoreStatus::writeFailed,
                 range);
  }
  return readBack(source, range, bytes, observer);
}

// Written, read back, and written once more when the read-back differs;
// nothing ends the program until the block is settled.
RestoreOutcome writeIdentityBlock(FlashEngine& engine, BlockSource& source,
                                  const BackupRange& range, const std::vector<uint8_t>& bytes,
                                  RestoreObserver& observer) {
  RestoreOutcome outcome;
  for (int tries = 1; tries <= kIdentityWriteTries; ++tries) {
    outcome = writeOnce(engine, source, range, bytes, observer, true);
    outcome.identityWrites = tries;
    if (outcome.status != RestoreStatus::readBackDiffers) break;
    if (tries < kIdentityWriteTries) {
      observer.stage(fmt::format("the identity block read back differs at {}: writing it again",
                                 hexAddress(outcome.at)));
    }
  }
  observer.writeSection(false);
  return outcome;
}

}  // namespace

bool isIdentityRange(const BackupRange& range) {
  return range.address == kIdentityBlockAddress && range.length == kIdentityBlockBytes;
}

std::vector<PlannedRange> restoreOrder(const BackupSidecar& sidecar) {
  std::vector<PlannedRange> order;
  uint64_t offset = 0;
  for (const BackupRange& range : sidecar.ranges) {
    order.push_back({range, offset});
    offset += range.length;
  }
  std::stable_partition(order.begin(), order.end(),
                        [](const PlannedRange& planned) { return isIdentityRange(planned.range); });
  return order;
}

std::vector<uint8_t> loadCheckedRange(const std::string& path, const PlannedRange& planned,
                                      std::string* problem) {
  const BackupRange& range = planned.range;
  std::vector<uint8_t> bytes(range.length);
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(planned.offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || static_cast<size_t>(in.gcount()) != bytes.size()) {
    *problem = fmt::format("cannot read range {}..{} from {}", hexAddress(range.address),
                           hexAddress(uint64_t{range.address} + range.length), printable(path));
    return {};
  }
  if (sha256Hex(bytes.data(), bytes.size()) != range.sha256) {
    *problem =
        fmt::format("the SHA-256 of range {}..{} no longer matches its record",
                    hexAddress(range.address), hexAddress(uint64_t{range.address} + range.length));
    return {};
  }
  return bytes;
}

RestoreOutcome restoreBackup(FlashEngine& engine, BlockSource& source, const std::string& path,
                             const BackupSidecar& sidecar, RestoreObserver& observer) {
  RestoreOutcome outcome;
  for (const PlannedRange& planned : restoreOrder(sidecar)) {
    const BackupRange& range = planned.range;
    if (engine.stopBetweenBlocksRequested()) return ended(RestoreStatus::interrupted, range);
    std::string problem;
    std::vector<uint8_t> bytes = loadCheckedRange(path, planned, &problem);
    if (bytes.empty()) return ended(RestoreStatus::backupChanged, range, problem);
    outcome = isIdentityRange(range) ? writeIdentityBlock(engine, source, range, bytes, observer)
                                     : writeOnce(engine, source, range, bytes, observer, false);
    if (outcome.status != RestoreStatus::restored) return outcome;
  }
  return outcome;
}

}  // namespace vk::cli
