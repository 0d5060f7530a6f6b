// Erase and block writes of any range, for writing a backup back. The
// awaited answers come through the reader's erase and block rules, as in
// the download.
#include <algorithm>
#include <vector>

#include "flash/flash_engine.h"
#include "flash/protocol.h"

namespace vk {
namespace {

using protocol::kBlockAnswerLimitMs;
using protocol::kEraseLimitMs;

// The download's block size.
constexpr uint32_t kRangeBlockBytes = 0x20000;

}  // namespace

bool FlashEngine::eraseRange(uint32_t address, uint32_t length) {
  observer_.flashStep({FlashStepKind::erase, address, length});
  protocol_.eraseEvent.reset();
  protocol_.eraseState = kEraseAwaited;
  link_.sendCommand(protocol::eraseRangeCommand(address, length));
  return waitAnswer(protocol_.eraseEvent, kEraseLimitMs);
}

bool FlashEngine::writeRange(uint32_t address, uint32_t length, const RangeFill& fill) {
  std::vector<uint8_t> buffer(std::min(kRangeBlockBytes, length));
  bytesSent_ = 0;
  bytesTotal_ = length;
  bool written = true;
  for (uint32_t done = 0; done < length && written; done += kRangeBlockBytes) {
    uint32_t block = std::min(kRangeBlockBytes, length - done);
    // Never between the erase and the first block: a stop there would leave
    // the range blank (the identity block is a single block).
    if ((done != 0 && stoppedBetweenBlocks()) || !fill(done, buffer.data(), block)) {
      written = false;
      break;
    }
    protocol_.blockState = true;
    written = sendBlock(address + done, buffer.data(), block, "\r\naddress={:x}\r") &&
              waitAnswer(protocol_.notifyEvent, kBlockAnswerLimitMs);
  }
  protocol_.blockState = false;
  return written;
}

}  // namespace vk
