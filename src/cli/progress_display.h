// What vkflash shows while it works. On a terminal: a bar redrawn in place
// that fits the terminal's width (read again at every redraw, so a resize
// is followed, and a line that a narrowed terminal wrapped is cleared
// whole), and a live line with the elapsed time while the link is opened or
// the flash erased. Off a terminal: plain lines, one per tenth of a bar.
// Quiet: nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "flash/observer.h"
#include "operations/read_observer.h"

namespace vk::cli {

// "1.9 MiB", "144.0 KiB", "12 B".
std::string humanBytes(double bytes);
// "H:MM:SS", rounded to the second.
std::string clockText(double seconds);

// The bar's line for `columns` terminal columns (never wider than
// columns - 1, so it never wraps): the figures in their long form, else in
// their short form ("1.9M", "12.8K/s", "ETA 1:26"), and only when even
// those do not fit are the rate and then the bytes left out.
struct BarFigures {
  uint64_t sent = 0;
  uint64_t total = 0;
  int percent = 0;
  double bytesPerSecond = 0;
  double secondsLeft = -1;  // below 0: not known yet
};
std::string barLine(const BarFigures& figures, int columns);

// The percentage of the bytes sent, 100 only when the engine says so.
int percentOf(uint64_t sent, uint64_t total, bool finished);

// Off a terminal a bar is a line at each of these steps of its percentage.
constexpr int kPlainPercentStep = 10;

// Where a command's progress goes: stdout, or stderr when stdout carries the
// JSON (and then only to a terminal, so that scripts read one object);
// nowhere when quiet.
std::FILE* progressStream(bool quiet, bool json);
// The bar and live line: only on a terminal, and not with --plain.
bool progressOnTerminal(bool quiet, bool json, bool plain);

class ProgressDisplay : public FlashObserver, public ReadObserver {
 public:
  // `out` nullptr: quiet.
  ProgressDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  void progressReset() override;
  // A new bar of `total` bytes (a read of its own after a download's bar).
  void restart(uint64_t total);
  void progress(int percent) override;
  void bytesSent(uint64_t sent, uint64_t total) override;
  void stage(std::string_view text) override;

  // A read's bar: a new bar, its bytes, 100 % when complete, then the line
  // ends.
  void readBegins(uint64_t total) override { restart(total); }
  void readAdvances(uint64_t done, uint64_t total) override { bytesSent(done, total); }
  void readEnds(bool complete) override;
  void writeBegins(uint64_t total) override { restart(total); }
  void writeEnds() override { finish(); }

  // A phase that may take a while: on a terminal its line shows the time
  // since it began until the next stage, activity or bar.
  // `path` (a port's), when it occurs in the text, is what is shortened
  // first to fit the width.
  void activity(std::string_view text, std::string_view path = {});
  // A new text for the phase in progress, redrawn in the same place with
  // the time since the phase began; as activity() when none is shown.
  void updateActivity(std::string_view text);
  // Puts `text` in the live line's place (on a terminal) and ends the line.
  void settle(std::string_view text, std::string_view path = {});
  // Redraws the live line (called a few times a second).
  void tick();
  // Ends the line in progress.
  void finish();
  // The bar's work is done: it is drawn at 100 % and its line ended before
  // the next phase prints; the engine's own 100 % later draws nothing.
  void closeBar();

 private:
  void draw(bool force);
  void drawActivity();
  void endLine();
  void writeLine(const std::string& text);
  void drawLive(const std::string& line);
  void drawPlain(int percent);

  std::FILE* out_;
  bool terminal_;
  std::mutex mutex_;
  int percent_ = 0;
  int shownPercent_ = -1;
  uint64_t sent_ = 0;
  uint64_t total_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool lineOpen_ = false;
  bool barClosed_ = false;
  // The width of the live line last drawn, in characters.
  size_t liveWidth_ = 0;
  std::string activity_;
  std::string activityPath_;
  std::chrono::steady_clock::time_point activityStart_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace vk::cli
