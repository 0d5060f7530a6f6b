// The identity block repair: read the 16 KB flash block that holds the
// identity record (twice: over USB the logo read is compared with the
// block's first 512 bytes, over a serial port the block is read once more
// in bulk), save it beside the log with its record, change the language of
// its record, then erase and write it back (identity_write.cpp). Nothing is
// erased unless both reads came in whole, framed by their end token and
// alike, and the block was saved.
#include <algorithm>
#include <cstdio>

#include "flash/chunk_sinks.h"
#include "flash/protocol.h"
#include "patch/patch_tool.h"
#include "patch/saved_block.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/local_time.h"

namespace vk {
namespace {

using namespace patch;

// The language code's place in the identity record.
constexpr size_t kRecordCodeOffset = kIdentityBase.size();

std::string savedBlockName() {
  std::tm local = localTimeNow();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string(kSavedBlockPrefix) + stamp + std::string(kSavedBlockSuffix);
}

// The identity text at 0x2800, without terminator: byte 0x2811 keeps the
// value read from the handheld.
void putIdentityText(std::vector<uint8_t>& block, const std::string& text) {
  size_t room = std::min(text.size(), block.size() - kIdentityOffset);
  std::copy_n(text.begin(), room, block.begin() + kIdentityOffset);
}

// A record that parses keeps everything but its three language letters;
// one that does not gets the whole identity text.
std::vector<uint8_t> repairedBlock(const std::vector<uint8_t>& block, const std::string& text) {
  std::vector<uint8_t> out = block;
  if (!holdsIdentityRecord(block) || text.size() < kRecordCodeOffset + kCodeLength) {
    putIdentityText(out, text);
    return out;
  }
  std::copy_n(text.begin() + kRecordCodeOffset, kCodeLength,
              out.begin() + kIdentityOffset + kRecordCodeOffset);
  return out;
}

}  // namespace

// One "rbmc" for a block the receive modes collect; true when it came in
// whole and framed. The reply counts only after the echo of this request:
// the echo is set before `mode` arms the collection, so a mode that starts
// early (on bytes left from the previous reply) already looks for it.
bool PatchTool::requestBlock(std::atomic<bool>& mode, uint32_t address, uint32_t length,
                             uint32_t limitMs, const char* doneText, const char* timeoutText) {
  std::string request = protocol::readRequest(address, length);
  patch_.blockFramed = false;
  patch_.fixLangErrEvent.reset();
  patch_.awaitedEcho.set(request);
  mode = true;
  sleepMs(kBeforeBlockReadMs);
  link_.sendCommand(request);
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

// Over USB: the 16 KB block, then its first 512 bytes again (the logo
// read), compared with the block's.
bool PatchTool::readUsbBlock() {
  if (!requestBlock(patch_.blockReadMode, kBlockAddress, kBlockBytes, kUsbBlockLimitMs, "1",
                    "Get data Time out")) {
    return false;
  }
  reportBytes(kBlockBytes, kBlockBytes);
  if (!requestBlock(patch_.logoReadMode, kBlockAddress, kLogoBytes, kUsbBlockLimitMs, "OK3",
                    "Get Logo Time out")) {
    return false;
  }
  patch_.blockReadMode = false;
  patch_.logoReadMode = false;
  if (!std::equal(patch_.logoBlock.begin(), patch_.logoBlock.begin() + kLogoBytes,
                  patch_.blockImage.begin())) {
    patch_.log.logPatchStep("Stopped before erase: the two reads of the block differ");
    return false;
  }
  return true;
}

// Over a serial port: 32 chunks of 512 bytes, assembled in chunkImage.
bool PatchTool::readSerialChunks() {
  for (uint32_t k = 0; k < kChunkCount; ++k) {
    if (!requestBlock(patch_.blockReadMode, kBlockAddress + k * kChunkBytes, kChunkBytes,
                      kChunkLimitMs, "2", "Get chunk Time out")) {
      return false;
    }
    std::copy_n(patch_.blockImage.begin(), kChunkBytes,
                patch_.chunkImage.begin() + k * kChunkBytes);
    reportBytes(uint64_t{k + 1} * kChunkBytes, kBlockBytes);
    std::fill(patch_.blockImage.begin(), patch_.blockImage.end(), 0);
  }
  std::copy(patch_.chunkImage.begin(), patch_.chunkImage.end(), patch_.blockImage.begin());
  patch_.blockReadMode = false;
  return true;
}

// The whole block through the bulk block mode (bounded retries).
std::optional<std::vector<uint8_t>> PatchTool::readCurrentBlock() {
  return readBlockShown(PatchStep::readingBlock);
}

// The reserved-area read in which the check found the OEM block, for the
// fingerprint; empty when it cannot be had.
std::vector<uint8_t> PatchTool::readOemBlock() {
  if (!oemOffset_) return {};
  MemorySink sink;
  FlashReader reader(blockSource_, sink);
  if (!reader.read(*oemOffset_, kOemReadLength).complete) return {};
  return sink.bytes;
}

bool PatchTool::readBlockAgain(const std::vector<uint8_t>& first) {
  std::optional<std::vector<uint8_t>> second = readCurrentBlock();
  if (!second) {
    patch_.log.logPatchStep("Stopped before erase: the second read of the block did not complete");
    return false;
  }
  if (*second != first) {
    patch_.log.logPatchStep("Stopped before erase: the two reads of the block differ");
    return false;
  }
  return true;
}

bool PatchTool::saveBlock(const std::vector<uint8_t>& block, const std::vector<uint8_t>& after,
                          const std::vector<uint8_t>& oemRead) {
  report(PatchStep::savingBlock);
  std::string name = savedBlockName();
  std::optional<std::string> path = joinPath(state_.workDirectory, name);
  if (!path || !writeSavedBlock(*path, block, savedBlockRecordOf(block, after, oemRead))) {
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
  report(PatchStep::readingBlock);
  reportBytes(0, kBlockBytes);
  bool whole = serial ? readSerialChunks() : readUsbBlock();
  patch_.blockReadMode = false;
  patch_.logoReadMode = false;
  patch_.awaitedEcho.clear();
  if (!whole) return endRepair(PatchOutcome::readStopped);
  std::vector<uint8_t> block(patch_.blockImage.begin(), patch_.blockImage.begin() + kBlockBytes);
  if (serial && !readBlockAgain(block)) return endRepair(PatchOutcome::readStopped);
  std::vector<uint8_t> repaired = repairedBlock(block, patch_.identityText.get());
  if (!saveBlock(block, repaired, readOemBlock())) return endRepair(PatchOutcome::readStopped);
  recoveryPath_ = savedBlockPath_;
  if (serial) {
    patch_.log.logPatchStep("ok8");
    sleepMs(kBeforeWriteMs);
  }
  return writeIdentityBlock(repaired);
}

// Whatever the end of the repair, nothing more is sent in this run.
PatchOutcome PatchTool::endRepair(PatchOutcome outcome) {
  state_.stopRequested = true;
  return outcome;
}

}  // namespace vk
