// The identity block repair: read the 16 KB flash block that holds the
// identity record, save it beside the log, put the identity text in, erase
// the block and write it back. Nothing is erased unless the whole block came
// in framed by its end token and was saved.
#include <algorithm>
#include <cstdio>

#include "flash/protocol.h"
#include "patch/patch_tool.h"
#include "platform/clock.h"
#include "platform/debug_out.h"
#include "platform/file_system.h"
#include "platform/local_time.h"

namespace vk {
namespace {

using namespace patch;

std::string savedBlockName() {
  std::tm local = localTimeNow();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string(kSavedBlockPrefix) + stamp + std::string(kSavedBlockSuffix);
}

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// The identity text at 0x2800, without terminator: byte 0x2811 keeps the
// value read from the handheld.
void putIdentityText(std::vector<uint8_t>& block, const std::string& text) {
  size_t room = std::min(text.size(), block.size() - kIdentityOffset);
  std::copy_n(text.begin(), room, block.begin() + kIdentityOffset);
}

}  // namespace

// One "rbmc" for a block the receive modes collect; true when it came in
// whole and framed. The mode flag is set by the caller.
bool PatchTool::requestBlock(uint32_t address, uint32_t length, uint32_t limitMs,
                             const char* doneText, const char* timeoutText) {
  patch_.blockFramed = false;
  patch_.fixLangErrEvent.reset();
  sleepMs(kBeforeBlockReadMs);
  link_.sendCommand(protocol::readRequest(address, length));
  if (!patch_.fixLangErrEvent.wait(limitMs)) {
    patch_.log.logPatchStep(timeoutText);
    return false;
  }
  if (!patch_.blockFramed) {
    patch_.log.logPatchStep("Stopped before erase: the block was not followed by JEXE");
    return false;
  }
  patch_.log.logPatchStep(doneText);
  return true;
}

// Over USB: the 16 KB block, then its first 512 bytes again (the logo read).
bool PatchTool::readUsbBlock() {
  patch_.blockReadMode = true;
  if (!requestBlock(kBlockAddress, kBlockBytes, kUsbBlockLimitMs, "1", "Get data Time out")) {
    return false;
  }
  patch_.logoReadMode = true;
  if (!requestBlock(kBlockAddress, kLogoBytes, kUsbBlockLimitMs, "OK3", "Get Logo Time out")) {
    return false;
  }
  patch_.blockReadMode = false;
  std::copy_n(patch_.logoBlock.begin(), kLogoBytes, patch_.blockImage.begin());
  patch_.logoReadMode = false;
  return true;
}

// Over a serial port: 32 chunks of 512 bytes, assembled in chunkImage.
bool PatchTool::readSerialChunks() {
  for (uint32_t k = 0; k < kChunkCount; ++k) {
    patch_.blockReadMode = true;
    if (!requestBlock(kBlockAddress + k * kChunkBytes, kChunkBytes, kChunkLimitMs, "2",
                      "Get chunk Time out")) {
      return false;
    }
    std::copy_n(patch_.blockImage.begin(), kChunkBytes,
                patch_.chunkImage.begin() + k * kChunkBytes);
    std::fill(patch_.blockImage.begin(), patch_.blockImage.end(), 0);
  }
  std::copy(patch_.chunkImage.begin(), patch_.chunkImage.end(), patch_.blockImage.begin());
  patch_.blockReadMode = false;
  return true;
}

bool PatchTool::saveBlock(const std::vector<uint8_t>& block) {
  std::string name = savedBlockName();
  std::optional<std::string> path = joinPath(state_.workDirectory, name);
  if (!path || !writeWholeFile(*path, block)) {
    patch_.log.logPatchStep("Stopped before erase: the block could not be saved");
    return false;
  }
  savedBlockPath_ = *path;
  patch_.log.logPatchStep("Saved block " + name);
  return true;
}

PatchOutcome PatchTool::fixLangErr() {
  protocol_.identityReply.clear();
  bool serial = patch_.serialLink;
  bool whole = serial ? readSerialChunks() : readUsbBlock();
  patch_.blockReadMode = false;
  patch_.logoReadMode = false;
  if (!whole) return endRepair(PatchOutcome::readStopped);
  std::vector<uint8_t> block(patch_.blockImage.begin(), patch_.blockImage.begin() + kBlockBytes);
  if (!saveBlock(block)) return endRepair(PatchOutcome::readStopped);
  putIdentityText(block, patch_.identityText.get());
  if (serial) {
    patch_.log.logPatchStep("ok8");
    sleepMs(kBeforeWriteMs);
  }
  return writeIdentityBlock(block);
}

PatchOutcome PatchTool::writeIdentityBlock(const std::vector<uint8_t>& block, bool thenWizard) {
  sleepMs(kBeforeWriteMs);
  protocol_.eraseEvent.reset();
  protocol_.eraseState = kEraseAwaited;
  link_.sendCommand(protocol::eraseRangeCommand(kBlockAddress, kBlockBytes));
  if (!protocol_.eraseEvent.wait(kEraseLimitMs)) return endRepair(PatchOutcome::eraseRefused);
  patch_.log.logPatchStep("OK1");

  protocol_.blockState = true;
  sleepMs(kBeforeWdataMs);
  protocol_.hBeginWriteEvent.reset();
  protocol_.wdataPromptPending = true;
  link_.sendCommand(protocol::writeRequest(kBlockAddress, kBlockBytes));
  if (!protocol_.hBeginWriteEvent.wait(kWdataPromptLimitMs)) {
    debugOut("\n Request wdata 60 seconds time out\n");
    return endRepair(PatchOutcome::writeTimedOut);
  }
  sleepMs(kBeforeBlockDataMs);
  protocol_.notifyEvent.reset();
  if (link_.sendFramed(block.data(), block.size(), kWriteSliceBytes) !=
      BootloaderLink::FramedSend::sent) {
    patch_.log.logPatchStep("Write time out: a data write failed, nothing more was sent");
    return endRepair(PatchOutcome::writeTimedOut);
  }
  if (!protocol_.notifyEvent.wait(kWriteAckLimitMs)) {
    debugOut("\n Request record 60 seconds time out\n");
    return endRepair(PatchOutcome::writeTimedOut);
  }
  patch_.log.logPatchStep("OK2");
  sleepMs(kBeforeWizardMs);
  if (thenWizard && hooks_.startWizard) hooks_.startWizard();
  return endRepair(PatchOutcome::repaired);
}

// Whatever the end of the repair, nothing more is sent in this run.
PatchOutcome PatchTool::endRepair(PatchOutcome outcome) {
  state_.stopRequested = true;
  return outcome;
}

PatchOutcome PatchTool::restoreBlock(const std::string& path) {
  std::vector<uint8_t> block(kBlockBytes + 1);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  size_t got = file ? std::fread(block.data(), 1, block.size(), file) : 0;
  if (file) std::fclose(file);
  if (got != kBlockBytes) {
    patch_.log.logPatchStep("Restore refused: the file is not one 16 KB block");
    return endRepair(PatchOutcome::readStopped);
  }
  block.resize(kBlockBytes);
  patch_.log.logPatchStep("Restoring block " + path);
  PatchOutcome outcome = writeIdentityBlock(block, false);
  return outcome == PatchOutcome::repaired ? PatchOutcome::restored : outcome;
}

}  // namespace vk
