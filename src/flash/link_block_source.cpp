#include "flash/link_block_source.h"

#include <algorithm>

#include "flash/bootloader_link.h"
#include "flash/protocol.h"
#include "platform/clock.h"

namespace vk {
namespace {

// Bytes taken from the port before the receiver is fed.
constexpr size_t kDrainBytes = 16384;

struct StateRow {
  BlockReceiver::State state;
  ChunkOutcome outcome;
};

constexpr StateRow kEndStates[] = {
    {BlockReceiver::State::whole, ChunkOutcome::whole},
    {BlockReceiver::State::bad, ChunkOutcome::bad},
    {BlockReceiver::State::refused, ChunkOutcome::refused},
};

ChunkOutcome outcomeOf(BlockReceiver::State state) {
  for (const StateRow& row : kEndStates) {
    if (row.state == state) return row.outcome;
  }
  return ChunkOutcome::timedOut;
}

}  // namespace

void BlockReadMode::expect(uint32_t count, const std::string& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  receiver_.reset(count, request);
  outcome_ = ChunkOutcome::timedOut;
  done_.reset();
  armed_ = true;
}

void BlockReadMode::finish(ChunkOutcome outcome) {
  outcome_ = outcome;
  armed_ = false;
  done_.set();
}

// Takes only bytes of the block: what follows it stays with the reader.
bool BlockReadMode::drain(SerialPort& port) {
  uint8_t bytes[kDrainBytes];
  while (!receiver_.done()) {
    size_t want = std::min(kDrainBytes, receiver_.bytesWithinBlock());
    int got = port.readBytes(bytes, want);
    if (got == SerialPort::kPortClosed) return false;
    receiver_.feed(bytes, static_cast<size_t>(got));
    if (static_cast<size_t>(got) < want) return true;
  }
  return true;
}

// On the reader's thread. Holds the lock while it reads, so `await` sees
// either the armed mode or its end, never a half-fed receiver.
ReceiveMode::Result BlockReadMode::receive(SerialPort& port) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!armed_) return Result::notMine;
  if (!drain(port)) {
    finish(ChunkOutcome::linkLost);
    return Result::portClosed;
  }
  if (receiver_.done()) finish(outcomeOf(receiver_.state()));
  return Result::received;
}

ChunkOutcome BlockReadMode::await(uint32_t ms, std::vector<uint8_t>* data) {
  done_.wait(ms);
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
  if (outcome_ == ChunkOutcome::whole) *data = receiver_.data();
  return outcome_;
}

ChunkOutcome LinkBlockSource::readBlock(uint32_t address, uint32_t length,
                                        std::vector<uint8_t>* data) {
  std::string request = protocol::readRequest(address, length);
  mode_->expect(length, request);
  if (!link_.sendCommand(request)) return ChunkOutcome::linkLost;
  ChunkOutcome outcome = mode_->await(kChunkReplyLimitMs, data);
  if (outcome == ChunkOutcome::whole || outcome == ChunkOutcome::linkLost) return outcome;
  if (!link_.portOpen()) return ChunkOutcome::linkLost;
  sleepMs(kChunkRetryQuietMs);
  link_.purgeInput();
  return outcome;
}

}  // namespace vk
