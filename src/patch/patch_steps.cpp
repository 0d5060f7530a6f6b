// The patch tool's reports of its steps and of the bytes it moves, to the
// front end that asked for them (none: nothing is reported).
#include "flash/chunk_sinks.h"
#include "patch/patch_tool.h"

namespace vk {

void PatchTool::report(PatchStep step) {
  if (hooks_.progress) hooks_.progress->step(step);
}

void PatchTool::reportBytes(uint64_t done, uint64_t total) {
  if (hooks_.progress) hooks_.progress->bytesMoved(done, total);
}

// The identity block read whole through the bulk block mode, its bytes
// reported as they arrive; nothing when the read did not complete.
std::optional<std::vector<uint8_t>> PatchTool::readBlockShown(PatchStep step) {
  report(step);
  reportBytes(0, patch::kBlockBytes);
  MemorySink sink;
  FlashReader reader(blockSource_, sink);
  reader.onProgress([this](const ReadProgress& read) { reportBytes(read.done, read.total); });
  ReadResult read = reader.read(patch::kBlockAddress, patch::kBlockBytes);
  if (!read.complete) return {};
  return sink.bytes;
}

}  // namespace vk
