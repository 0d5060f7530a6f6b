// Progress of a flash on the terminal: a redrawn bar with percentage, bytes,
// rate and time left on a terminal; plain lines when output is redirected.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "flash/observer.h"

namespace vk::cli {

class ProgressDisplay : public FlashObserver {
 public:
  ProgressDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  void progressReset() override;
  void progress(int percent) override;
  void bytesSent(uint64_t sent, uint64_t total) override;
  void stage(std::string_view text) override;
  // Ends the bar's line.
  void finish();

 private:
  void draw(bool force);

  std::FILE* out_;
  bool terminal_;
  std::mutex mutex_;
  int percent_ = 0;
  int shownPercent_ = -1;
  uint64_t sent_ = 0;
  uint64_t total_ = 0;
  bool started_ = false;
  bool lineOpen_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace vk::cli
