#include "operations/backup_restore.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "flash/chunk_sinks.h"
#include "flash/sha256.h"
#include "operations/backup_taking.h"
#include "operations/flash_range.h"
#include "operations/flash_read_session.h"
#include "operations/printable.h"

namespace vk {
namespace {

// Only what a backup holds may be written back: the identity block, and
// ranges from the erase start on. The bootloader's own area below them is
// never touched, whatever a record says.
std::string writableProblem(const BackupRange& range) {
  bool identityBlock =
      range.address == kIdentityBlockAddress && range.length == kIdentityBlockBytes;
  if (identityBlock || range.address >= kEraseStartAddress) return {};
  return fmt::format("{} would write below {} outside the identity block",
                     rangeText(range.address, uint64_t{range.address} + range.length),
                     addressText(kEraseStartAddress));
}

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

std::string rangeText(const BackupRange& range) {
  return vk::rangeText(range.address, uint64_t{range.address} + range.length);
}

RestoreResult ended(RestoreOutcome outcome, const BackupRange& range, std::string problem = {}) {
  RestoreResult result;
  result.outcome = outcome;
  result.problem = std::move(problem);
  result.range = flashRangeOf(range);
  return result;
}

RestoreResult readBack(BlockSource& source, const BackupRange& range,
                       const std::vector<uint8_t>& bytes, ReadObserver& observer) {
  MemoryCompareSink sink(bytes, range.address);
  FlashReader reader(source, sink);
  ReadResult read = readShowingProgress(reader, observer, flashRangeOf(range));
  if (sink.firstDifference()) {
    RestoreResult differs = ended(RestoreOutcome::failed, range,
                                  fmt::format("the flash differs from the backup at {}",
                                              addressText(*sink.firstDifference())));
    differs.readBackDiffers = true;
    return differs;
  }
  if (!read.complete) {
    return ended(RestoreOutcome::failed, range,
                 "the read-back did not complete: " +
                     FlashReadSession::failureText(read, flashRangeOf(range)));
  }
  return ended(RestoreOutcome::restored, range);
}

// Erase, blocks from memory, read-back. The write section ends once the
// first block is written, unless `wholeSection` keeps it to the caller.
RestoreResult writeOnce(FlashEngine& engine, BlockSource& source, const BackupRange& range,
                        const std::vector<uint8_t>& bytes, ReadObserver& observer,
                        bool wholeSection) {
  bool inSection = true;
  auto leaveSection = [&] {
    if (inSection && !wholeSection) observer.writeSection(false);
    inSection = false;
  };
  observer.stage("writing " + rangeText(range));
  observer.writeSection(true);
  if (!engine.eraseRange(range.address, range.length)) {
    leaveSection();
    return ended(RestoreOutcome::failed, range,
                 "the erase of " + rangeText(range) + " was not answered");
  }
  observer.writeBegins(range.length);
  bool written = engine.writeRange(range.address, range.length,
                                   [&](uint32_t at, uint8_t* out, uint32_t count) {
                                     if (at != 0) leaveSection();
                                     std::memcpy(out, bytes.data() + at, count);
                                     return true;
                                   });
  observer.writeEnds();
  leaveSection();
  if (!written && engine.stopBetweenBlocksRequested()) {
    return ended(RestoreOutcome::interrupted, range);
  }
  if (!written) {
    return ended(RestoreOutcome::failed, range,
                 "a block of " + rangeText(range) + " was not written");
  }
  return readBack(source, range, bytes, observer);
}

// Written, read back, and written once more when the read-back differs;
// nothing ends the program until the block is settled.
RestoreResult writeIdentityBlock(FlashEngine& engine, BlockSource& source, const BackupRange& range,
                                 const std::vector<uint8_t>& bytes, ReadObserver& observer) {
  RestoreResult result;
  for (int tries = 1; tries <= kIdentityWriteTries; ++tries) {
    result = writeOnce(engine, source, range, bytes, observer, true);
    if (!result.readBackDiffers) break;
    if (tries < kIdentityWriteTries) {
      observer.stage(result.problem + ": writing the identity block again");
    } else {
      result.problem += fmt::format(" after {} writes", tries);
    }
  }
  observer.writeSection(false);
  return result;
}

}  // namespace

CheckedBackup checkBackupForRestore(const std::string& path, int flashMB) {
  CheckedBackup checked;
  checked.sidecar = loadSidecar(path, &checked.problem);
  if (checked.sidecar) checked.problem = checkBackupData(path, *checked.sidecar);
  for (size_t i = 0;
       checked.sidecar && checked.problem.empty() && i < checked.sidecar->ranges.size(); ++i) {
    const BackupRange& range = checked.sidecar->ranges[i];
    checked.problem = rangeProblem({range.address, range.length}, flashMB);
    if (checked.problem.empty()) checked.problem = writableProblem(range);
  }
  if (!checked.problem.empty()) checked.sidecar.reset();
  return checked;
}

std::string modelMismatch(const BackupSidecar& sidecar, const DeviceIdentity& device) {
  if (device.modelId == sidecar.identity.modelId) return {};
  std::string of =
      sidecar.identity.modelId.empty()
          ? std::string(
                "the backup records no model (its handheld's identity record was unreadable)")
          : fmt::format("the backup is of a \"{}\"", printable(sidecar.identity.modelId));
  return fmt::format("{}, the handheld is a \"{}\"", of, printable(device.modelId));
}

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
    *problem = fmt::format("cannot read range {} from {}", rangeText(range), printable(path));
    return {};
  }
  if (sha256Hex(bytes.data(), bytes.size()) != range.sha256) {
    *problem =
        fmt::format("the SHA-256 of range {} no longer matches its record", rangeText(range));
    return {};
  }
  return bytes;
}

RestoreResult restoreBackup(FlashEngine& engine, BlockSource& source, ReadObserver& observer,
                            const std::string& path, const BackupSidecar& sidecar) {
  RestoreResult result;
  for (const PlannedRange& planned : restoreOrder(sidecar)) {
    const BackupRange& range = planned.range;
    if (engine.stopBetweenBlocksRequested()) return ended(RestoreOutcome::interrupted, range);
    std::string problem;
    std::vector<uint8_t> bytes = loadCheckedRange(path, planned, &problem);
    if (bytes.empty()) return ended(RestoreOutcome::backupChanged, range, problem);
    result = isIdentityRange(range) ? writeIdentityBlock(engine, source, range, bytes, observer)
                                    : writeOnce(engine, source, range, bytes, observer, false);
    if (result.outcome != RestoreOutcome::restored) return result;
  }
  return result;
}

}  // namespace vk
