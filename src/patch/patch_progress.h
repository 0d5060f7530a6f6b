// What a patch run reports as it goes, for a front end that shows its steps
// (vkflash on a terminal). The Windows program sets none and shows its Wait
// box; the log's lines do not come from here.
#pragma once

#include <cstdint>

#include "patch/patch_constants.h"

namespace vk {

enum class PatchStep {
  reachingHandheld,  // the remote API, WriteArea, the bootloader link
  readingIdentity,   // the identity record
  scanning,          // the reserved area, read by read
  readingBlock,      // the identity block, before anything is erased
  savingBlock,       // the block beside the log
  erasing,           // the identity block's erase
  writing,           // the block's data
  readingBack,       // the written block, compared
};

// The reserved-area scan's reads: the OEM block's usual place, then every
// step from the scan's start up to the last read at or past its end.
constexpr uint32_t kOemScanReads =
    1 +
    (patch::kOemScanEnd - patch::kOemScanStart + patch::kOemScanStep - 1) / patch::kOemScanStep + 1;

class PatchProgress {
 public:
  virtual ~PatchProgress() = default;
  virtual void step(PatchStep /*step*/) {}
  // The scan's read `number` (1-based) of `count` is sent.
  virtual void scanRead(uint32_t /*number*/, uint32_t /*count*/) {}
  // Bytes of the current step's block moved so far, of `total`.
  virtual void bytesMoved(uint64_t /*done*/, uint64_t /*total*/) {}
};

}  // namespace vk
