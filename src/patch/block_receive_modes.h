// The patch tool's receive modes for flash read back with "rbmc": the USB
// block read (16 KB), the serial chunk read (512 bytes) and the logo read
// (the block's first 512 bytes over USB). The flags in PatchState choose
// one each time the reader is about to receive. Each mode drops what comes
// before the block's start mark, takes the counted bytes after it, and then
// checks that the end token "JEXE" follows: only a framed block counts as
// received whole (PatchState::blockFramed).
#pragma once

#include "flash/receive_mode.h"
#include "patch/patch_state.h"

namespace vk {

class BlockReceiveModes : public ReceiveMode {
 public:
  explicit BlockReceiveModes(PatchState& state) : state_(state) {}
  Result receive(SerialPort& port) override;

  struct Shape;

 private:
  Result collect(SerialPort& port, const Shape& shape);

  PatchState& state_;
};

}  // namespace vk
