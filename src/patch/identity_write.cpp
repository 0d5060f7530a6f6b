// Writing the identity block: erase, "wdata", the block, its
// acknowledgement, then the block read back and compared. From the moment
// the erase is sent the block may be blank: any failure then (no answer,
// "F   ", a hang-up, a difference read back) writes the block held in
// memory again, the link reopened when it closed, a bounded number of
// times; what still fails is reported with the saved file and the command
// that writes it back, never as "nothing written".
#include <fmt/format.h>

#include <algorithm>

#include "flash/protocol.h"
#include "patch/patch_tool.h"
#include "patch/saved_block.h"
#include "platform/clock.h"
#include "platform/debug_out.h"

namespace vk {
namespace {

using namespace patch;

constexpr uint8_t kErasedByte = 0xFF;

bool blank(const std::vector<uint8_t>& block) {
  return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == kErasedByte; });
}

// The first offset at which the two differ (they have the same size).
size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

}  // namespace

std::string PatchTool::recoveryCommand() const {
  if (recoveryPath_.empty()) return {};
  std::string command = "vkflash patch --restore \"" + recoveryPath_ + "\"";
  if (!link_.portName().empty()) command += " --port " + link_.portName();
  if (!patch_.serialLink) command += " --usb";
  return command;
}

bool PatchTool::sendErase() {
  report(PatchStep::erasing);
  protocol_.eraseEvent.reset();
  refusedAnswer_ = false;
  protocol_.eraseState = kEraseAwaited;
  if (!link_.sendCommand(protocol::eraseRangeCommand(kBlockAddress, kBlockBytes))) {
    patch_.log.logPatchStep("Erase not sent: the link is down");
    return false;
  }
  if (!protocol_.eraseEvent.wait(kEraseLimitMs)) {
    patch_.log.logPatchStep("Erase not acknowledged in time");
    return false;
  }
  if (refusedAnswer_) {
    patch_.log.logPatchStep("Erase answered \"F   \"");
    return false;
  }
  patch_.log.logPatchStep("OK1");
  return true;
}

bool PatchTool::sendBlockData(const std::vector<uint8_t>& block) {
  protocol_.blockState = true;
  report(PatchStep::writing);
  reportBytes(0, kBlockBytes);
  sleepMs(kBeforeWdataMs);
  protocol_.hBeginWriteEvent.reset();
  protocol_.wdataPromptPending = true;
  link_.sendCommand(protocol::writeRequest(kBlockAddress, kBlockBytes));
  if (!protocol_.hBeginWriteEvent.wait(kWdataPromptLimitMs)) {
    debugOut("\n Request wdata 60 seconds time out\n");
    patch_.log.logPatchStep("Write time out: no \":wdata=\" prompt");
    return false;
  }
  sleepMs(kBeforeBlockDataMs);
  protocol_.notifyEvent.reset();
  refusedAnswer_ = false;
  if (!sendFrame(block)) {
    patch_.log.logPatchStep("Write time out: a data write failed, nothing more was sent");
    return false;
  }
  if (!protocol_.notifyEvent.wait(kWriteAckLimitMs)) {
    debugOut("\n Request record 60 seconds time out\n");
    patch_.log.logPatchStep("Write time out: the block was not acknowledged");
    return false;
  }
  if (refusedAnswer_) {
    patch_.log.logPatchStep("Write refused: the block was answered \"F   \"");
    return false;
  }
  patch_.log.logPatchStep("OK2");
  return true;
}

// "JEXS", the block in slices, "JEXE", each write tried twice: the
// bootloader counts the block's bytes, so a frame given up in its middle
// would leave it inside the count, taking the next erase for data.
bool PatchTool::sendFrame(const std::vector<uint8_t>& block) {
  auto send = [this](const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (link_.sendData(bytes, count)) return true;
    patch_.log.logPatchStep("A data write failed: sending it again");
    return link_.sendData(bytes, count);
  };
  if (!send(protocol::kBlockStart.data(), protocol::kBlockStart.size())) return false;
  for (size_t done = 0; done < block.size(); done += kWriteSliceBytes) {
    size_t slice = std::min(kWriteSliceBytes, block.size() - done);
    if (!send(block.data() + done, slice)) return false;
    reportBytes(done + slice, block.size());
  }
  return send(protocol::kBlockEnd.data(), protocol::kBlockEnd.size());
}

PatchTool::WriteStep PatchTool::writeOnce(const std::vector<uint8_t>& block) {
  if (!sendErase() || !sendBlockData(block)) return WriteStep::failed;
  std::optional<std::vector<uint8_t>> back = readBlockShown(PatchStep::readingBack);
  if (!back) {
    patch_.log.logPatchStep("Read back did not complete");
    return WriteStep::failed;
  }
  if (*back != block) {
    patch_.log.logPatchStep(
        fmt::format("Read back differs at 0x{:X}", kBlockAddress + firstDifference(*back, block)));
    return WriteStep::differs;
  }
  patch_.log.logPatchStep("Read back OK");
  return WriteStep::verified;
}

// The port is open, or opened again (the handheld hung up).
bool PatchTool::linkUsable() {
  if (link_.portOpen()) return true;
  patch_.log.logPatchStep("The link closed: opening it again");
  if (ports_.empty() || !openLink(ports_, makePort_)) {
    patch_.log.logPatchStep("The link could not be opened again");
    return false;
  }
  return true;
}

void PatchTool::endWriteSection() {
  if (hooks_.writeSection) hooks_.writeSection(false);
}

PatchOutcome PatchTool::writeIdentityBlock(const std::vector<uint8_t>& block, bool thenWizard) {
  sleepMs(kBeforeWriteMs);
  if (hooks_.writeSection) hooks_.writeSection(true);
  int differences = 0;
  for (int attempt = 1; attempt <= kBlockWriteAttempts; ++attempt) {
    if (attempt > 1) {
      patch_.log.logPatchStep(
          fmt::format("Writing the block again ({} of {})", attempt, kBlockWriteAttempts));
    }
    if (!linkUsable()) continue;
    WriteStep step = writeOnce(block);
    if (step == WriteStep::verified) {
      endWriteSection();
      sleepMs(kBeforeWizardMs);
      if (thenWizard && hooks_.startWizard) hooks_.startWizard();
      return endRepair(PatchOutcome::repaired);
    }
    if (step == WriteStep::differs && ++differences == kReadBackDifferences) {
      patch_.log.logPatchStep("Write failed: the block read back differs from what was written; " +
                              recoveryText());
      endWriteSection();
      return endRepair(PatchOutcome::writeUnverified);
    }
  }
  patch_.log.logPatchStep("The identity block may be blank; " + recoveryText());
  endWriteSection();
  return endRepair(PatchOutcome::mayBeBlank);
}

std::string PatchTool::recoveryText() const {
  return "the saved block is " + recoveryPath_ + "; write it back with: " + recoveryCommand();
}

PatchOutcome PatchTool::restoreBlock(const std::string& path, bool force) {
  SavedBlockRecord record;
  std::string problem;
  std::optional<std::vector<uint8_t>> block = loadSavedBlock(path, &record, &problem);
  if (!block) {
    patch_.log.logPatchStep("Restore refused: " + problem);
    return endRepair(PatchOutcome::restoreRefused);
  }
  if (!force && !holdsIdentityRecord(*block)) {
    patch_.log.logPatchStep("Restore refused: the block holds no identity record at 0x2800");
    return endRepair(PatchOutcome::restoreRefused);
  }
  std::optional<std::vector<uint8_t>> current = readCurrentBlock();
  if (!current) {
    patch_.log.logPatchStep("Stopped before erase: the current block could not be read");
    return endRepair(PatchOutcome::readStopped);
  }
  if (!force && !blank(*current) &&
      compareFingerprints(unitFingerprint(*current), record.fingerprint) ==
          FingerprintMatch::other) {
    patch_.log.logPatchStep("Restore refused: the saved block is another unit's");
    return endRepair(PatchOutcome::restoreRefused);
  }
  if (!saveBlock(*current, *block)) return endRepair(PatchOutcome::readStopped);
  recoveryPath_ = path;
  patch_.log.logPatchStep("Restoring block " + path);
  PatchOutcome outcome = writeIdentityBlock(*block, false);
  return outcome == PatchOutcome::repaired ? PatchOutcome::restored : outcome;
}

}  // namespace vk
