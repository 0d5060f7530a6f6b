// The patch tool's receive modes for flash read back with "rbmc": the USB
// block read (16 KB), the serial chunk read (512 bytes) and the logo read
// (the block's first 512 bytes over USB). The flags in PatchState choose
// one each time the reader is about to receive. Each mode drops what comes
// before the block's start mark, takes the counted bytes after it, and then
// checks that the end token "JEXE" follows: only a framed block counts as
// received whole (PatchState::blockFramed). The start mark counts only after
// the echo of the awaited request, and every mode disarms itself at the end
// of its count, so text after "JEXE" can never start another collection.
// The read-backs take their blocks through `fastRead` (the engine's bulk
// block mode), asked first.
#pragma once

#include <memory>

#include "flash/link_block_source.h"
#include "flash/receive_mode.h"
#include "patch/patch_state.h"

namespace vk {

class BlockReceiveModes : public ReceiveMode {
 public:
  BlockReceiveModes(PatchState& state, std::shared_ptr<BlockReadMode> fastRead)
      : state_(state), fastRead_(std::move(fastRead)) {}
  Result receive(SerialPort& port) override;

  struct Shape;

 private:
  Result collect(SerialPort& port, const Shape& shape);

  PatchState& state_;
  std::shared_ptr<BlockReadMode> fastRead_;
};

}  // namespace vk
