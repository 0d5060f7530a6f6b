#include "operations/backup_restore.h"

#include <fmt/format.h>

#include <fstream>

#include "flash/chunk_sinks.h"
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
  return fmt::format("{}+{} would write below {} outside the identity block",
                     hexAddress(range.address), hexAddress(range.length),
                     hexAddress(kEraseStartAddress));
}

// How one range ended.
enum class RangeEnd { written, eraseUnanswered, blockNotWritten, differs, readIncomplete };
struct RangeResult {
  RangeEnd end = RangeEnd::written;
  std::string problem;
};

// One range: erase, blocks from the backup file, read-back.
RangeResult restoreRange(FlashEngine& engine, BlockSource& source, ReadObserver& observer,
                         const std::string& path, uint64_t offset, const BackupRange& range) {
  observer.stage(fmt::format("writing {}..{}", hexAddress(range.address),
                             hexAddress(uint64_t{range.address} + range.length)));
  if (!engine.eraseRange(range.address, range.length)) {
    return {RangeEnd::eraseUnanswered, "the erase was not answered"};
  }
  std::ifstream in(path, std::ios::binary);
  observer.writeBegins(range.length);
  bool written = engine.writeRange(range.address, range.length,
                                   [&](uint32_t at, uint8_t* out, uint32_t count) {
                                     in.seekg(static_cast<std::streamoff>(offset + at));
                                     in.read(reinterpret_cast<char*>(out), count);
                                     return static_cast<bool>(in);
                                   });
  observer.writeEnds();
  if (!written) return {RangeEnd::blockNotWritten, "a block was not written"};
  CompareSink sink(path, offset, range.address);
  FlashReader reader(source, sink);
  ReadResult read = readShowingProgress(reader, observer, {range.address, range.length});
  if (sink.firstDifference()) {
    return {RangeEnd::differs, fmt::format("the flash differs from the backup at {}",
                                           hexAddress(*sink.firstDifference()))};
  }
  if (!read.complete) {
    return {RangeEnd::readIncomplete,
            "the read-back did not complete: " +
                FlashReadSession::failureText(read, {range.address, range.length})};
  }
  return {};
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

RestoreResult restoreBackup(FlashEngine& engine, BlockSource& source, ReadObserver& observer,
                            const std::string& path, const BackupSidecar& sidecar) {
  uint64_t offset = 0;
  for (const BackupRange& range : sidecar.ranges) {
    if (engine.stopBetweenBlocksRequested()) return {RestoreOutcome::interrupted, {}};
    RangeResult result = restoreRange(engine, source, observer, path, offset, range);
    bool stopped = result.end == RangeEnd::blockNotWritten && engine.stopBetweenBlocksRequested();
    if (stopped) return {RestoreOutcome::interrupted, {}};
    if (result.end != RangeEnd::written) return {RestoreOutcome::failed, result.problem};
    offset += range.length;
  }
  return {};
}

}  // namespace vk
