// Flash chunks over the bootloader link: each request is the line
// "rbmc Temp.txt <addr> <len>\r", and its reply is taken by a receive mode of
// the link's reader. While a block is awaited the mode reads the port itself
// into a BlockReceiver, in bulk (every byte that has arrived, then a wait for
// more), so the read-back keeps up with the link; otherwise the reader's line
// rules see every byte as before.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "flash/block_receiver.h"
#include "flash/flash_reader.h"
#include "flash/receive_mode.h"
#include "platform/event.h"

namespace vk {

class BootloaderLink;

// A chunk's reply must be complete within this nominal time (0x4000 bytes
// take 1.4 s at the serial link's 11,520 bytes per second).
constexpr uint32_t kChunkReplyLimitMs = 10000;
// Before a chunk is asked for again, the rest of the failed reply is let
// arrive for this long and then dropped.
constexpr uint32_t kChunkRetryQuietMs = 300;

class BlockReadMode : public ReceiveMode {
 public:
  // While armed: feeds every byte that has arrived and hands the port back
  // to the reader, which waits for the next burst as it always does.
  Result receive(SerialPort& port) override;

  // Arms the mode for a block of `count` bytes (before its request is sent);
  // only the reply after the echo of `request` counts.
  void expect(uint32_t count, const std::string& request = {});
  // Waits (nominal ms) until the block is done or the link closed; then
  // disarms the mode and gives the outcome and the data.
  ChunkOutcome await(uint32_t ms, std::vector<uint8_t>* data);

 private:
  // Feeds every byte that has arrived; false when the port closed.
  bool drain(SerialPort& port);
  void finish(ChunkOutcome outcome);

  std::mutex mutex_;
  bool armed_ = false;
  BlockReceiver receiver_;
  ChunkOutcome outcome_ = ChunkOutcome::timedOut;
  Event done_{Event::Reset::manual};
};

class LinkBlockSource : public BlockSource {
 public:
  LinkBlockSource(BootloaderLink& link, std::shared_ptr<BlockReadMode> mode)
      : link_(link), mode_(std::move(mode)) {}
  ChunkOutcome readBlock(uint32_t address, uint32_t length, std::vector<uint8_t>* data) override;

 private:
  BootloaderLink& link_;
  std::shared_ptr<BlockReadMode> mode_;
};

}  // namespace vk
