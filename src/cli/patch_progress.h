// vkflash patch's steps as the user sees them: a line per step (reaching
// the handheld, reading the identity, scanning the reserved area N of 88,
// reading and saving the block, erasing, writing, reading back), a bar
// where the block's bytes move, and on a terminal the elapsed time of the
// step in progress, redrawn while the patch waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/progress_display.h"
#include "patch/patch_progress.h"

namespace vk::cli {

class PatchProgressDisplay : public PatchProgress {
 public:
  PatchProgressDisplay(ProgressDisplay& display, bool terminal);
  ~PatchProgressDisplay() override;
  PatchProgressDisplay(const PatchProgressDisplay&) = delete;
  PatchProgressDisplay& operator=(const PatchProgressDisplay&) = delete;

  void step(PatchStep step) override;
  void scanRead(uint32_t number, uint32_t count) override;
  void bytesMoved(uint64_t done, uint64_t total) override;
  // Ends the line in progress and the redraws.
  void finish();

 private:
  void tickLoop();

  ProgressDisplay& display_;
  bool terminal_;
  bool barOpen_ = false;
  uint32_t shownScanStep_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread ticker_;
};

// The step's text ("scanning the reserved area").
const char* patchStepText(PatchStep step);

}  // namespace vk::cli
