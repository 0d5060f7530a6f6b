// What `vkflash flash --each-port` shows while the handhelds are written: one
// line per handheld (port, identity, phase, percentage, rate, time left). On
// a terminal the lines are redrawn in place; otherwise a line is printed when
// a handheld's phase changes and every few seconds while it writes.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "operations/handheld_flash.h"

namespace vk::cli {

// The figures of one handheld's line.
struct FleetLineFigures {
  HandheldStatus status;
  double bytesPerSecond = 0;  // since its first block; 0: not known yet
};
// "PORT  IDENTITY  PHASE  42%  11.2 KiB/s  ETA 0:01:05", cut to `columns`.
std::string fleetLine(const FleetLineFigures& figures, int columns);

class FleetDisplay : public FleetObserver {
 public:
  // `out` nullptr: quiet.
  FleetDisplay(std::FILE* out, bool terminal, const std::vector<std::string>& ports);

  void handheldChanged(size_t index, const HandheldStatus& status) override;
  // A few times a second: redraws the lines (terminal) or prints the
  // periodic ones (plain).
  void tick();
  // A line of its own above the handhelds' lines.
  void say(const std::string& text);
  // The last drawing; later changes are not shown.
  void finish();

 private:
  struct Row {
    HandheldStatus status;
    HandheldPhase printed = HandheldPhase::waiting;
    std::chrono::steady_clock::time_point writeStart;
    uint64_t writeStartBytes = 0;
    bool writing = false;
  };
  FleetLineFigures figuresOf(const Row& row) const;
  void redraw();
  void printPlain(const Row& row);

  std::FILE* out_;
  bool terminal_;
  std::mutex mutex_;
  std::vector<Row> rows_;
  size_t drawnLines_ = 0;
  bool finished_ = false;
  std::chrono::steady_clock::time_point lastDraw_;
  std::chrono::steady_clock::time_point lastPlain_;
};

}  // namespace vk::cli
