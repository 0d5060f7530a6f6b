#include "cli/progress_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/line_fit.h"
#include "cli/terminal.h"

namespace vk::cli {

std::string clockText(double seconds) {
  constexpr long kSecondsPerMinute = 60;
  constexpr long kSecondsPerHour = 3600;
  auto s = static_cast<long>(seconds + 0.5);
  return fmt::format("{}:{:02d}:{:02d}", s / kSecondsPerHour, (s / kSecondsPerMinute) % 60,
                     s % kSecondsPerMinute);
}

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kMinBarWidth = 10;
// With the figures' short forms the bar may be narrower.
constexpr int kMinShortBarWidth = 6;
constexpr int kAssumedColumns = 80;
constexpr double kKiB = 1024.0;
constexpr double kMiB = 1048576.0;
constexpr int kFullPercent = 100;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string cut(std::string text, int columns) {
  size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  if (text.size() > room) text.resize(room);
  return text;
}

}  // namespace

std::string humanBytes(double bytes) {
  if (bytes >= kMiB) return fmt::format("{:.1f} MiB", bytes / kMiB);
  if (bytes >= kKiB) return fmt::format("{:.1f} KiB", bytes / kKiB);
  return fmt::format("{:.0f} B", bytes);
}

int percentOf(uint64_t sent, uint64_t total, bool finished) {
  if (finished) return kFullPercent;
  if (total == 0) return 0;
  return std::min(kFullPercent - 1, static_cast<int>(sent * kFullPercent / total));
}

namespace {

// "1.9M", "144.0K", "12B".
std::string shortBytes(double bytes) {
  if (bytes >= kMiB) return fmt::format("{:.1f}M", bytes / kMiB);
  if (bytes >= kKiB) return fmt::format("{:.1f}K", bytes / kKiB);
  return fmt::format("{:.0f}B", bytes);
}

// "1:26" below an hour, else "H:MM:SS".
std::string shortClock(double seconds) {
  constexpr double kSecondsPerHour = 3600;
  constexpr long kSecondsPerMinute = 60;
  if (seconds >= kSecondsPerHour) return clockText(seconds);
  auto s = static_cast<long>(seconds + 0.5);
  return fmt::format("{}:{:02d}", s / kSecondsPerMinute, s % kSecondsPerMinute);
}

struct Tail {
  std::string text;
  int minBar;
};

// The bar's tails, from the longest to the shortest.
std::vector<Tail> barTails(const BarFigures& f) {
  auto sent = static_cast<double>(f.sent), total = static_cast<double>(f.total);
  bool known = f.secondsLeft >= 0;
  std::string percent = fmt::format("{:3d}%", f.percent);
  std::string longBytes = fmt::format("  {} / {}", humanBytes(sent), humanBytes(total));
  std::string longRate = fmt::format("  {}/s  ETA {}", humanBytes(f.bytesPerSecond),
                                     known ? clockText(f.secondsLeft) : "--:--:--");
  std::string bytes = fmt::format(" {}/{}", shortBytes(sent), shortBytes(total));
  std::string rate = fmt::format(" {}/s ETA {}", shortBytes(f.bytesPerSecond),
                                 known ? shortClock(f.secondsLeft) : "-:--");
  return {{percent + longBytes + longRate, kMinBarWidth},
          {percent + bytes + rate, kMinShortBarWidth},
          {percent + bytes, kMinShortBarWidth},
          {percent, kMinShortBarWidth}};
}

}  // namespace

std::string barLine(const BarFigures& f, int columns) {
  if (columns <= 0) columns = kAssumedColumns;
  std::vector<Tail> tails = barTails(f);
  for (const Tail& tail : tails) {
    int width = columns - 1 - 3 - static_cast<int>(tail.text.size());  // "[", "] "
    if (width < tail.minBar) continue;
    int filled = f.percent * width / kFullPercent;
    return fmt::format("[{}{}] {}", std::string(static_cast<size_t>(filled), '#'),
                       std::string(static_cast<size_t>(width - filled), '.'), tail.text);
  }
  return cut(tails.back().text, columns);
}

std::FILE* progressStream(bool quiet, bool json) {
  if (quiet) return nullptr;
  if (!json) return stdout;
  return isTerminal(stderr) ? stderr : nullptr;
}

bool progressOnTerminal(bool quiet, bool json, bool plain) {
  std::FILE* stream = progressStream(quiet, json);
  return stream != nullptr && !plain && isTerminal(stream);
}

void ProgressDisplay::progressReset() {
  std::lock_guard<std::mutex> lock(mutex_);
  percent_ = 0;
  shownPercent_ = -1;
  started_ = true;
  finished_ = false;
  barClosed_ = false;
  activity_.clear();
  start_ = std::chrono::steady_clock::now();
  draw(true);
}

void ProgressDisplay::restart(uint64_t total) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_ = 0;
    total_ = total;
  }
  progressReset();
}

void ProgressDisplay::progress(int percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (percent >= kFullPercent) finished_ = true;
  draw(true);
}

void ProgressDisplay::bytesSent(uint64_t sent, uint64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  sent_ = sent;
  total_ = total;
  draw(false);
}

void ProgressDisplay::stage(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  activity_.clear();
  writeLine(std::string(text));
}

void ProgressDisplay::activity(std::string_view text, std::string_view path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!terminal_) {
    writeLine(std::string(text));
    return;
  }
  endLine();
  activity_ = text;
  activityPath_ = path;
  activityStart_ = std::chrono::steady_clock::now();
  drawActivity();
}

void ProgressDisplay::updateActivity(std::string_view text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (terminal_ && !activity_.empty() && lineOpen_) {
      activity_ = text;
      drawActivity();
      return;
    }
  }
  activity(text);
}

void ProgressDisplay::settle(std::string_view text, std::string_view path) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool replaces = out_ != nullptr && terminal_ && !activity_.empty() && lineOpen_;
  activity_.clear();
  if (!replaces) {
    writeLine(std::string(text));
    return;
  }
  // A settled line is not redrawn: once its path is as short as it may be,
  // it is folded between words.
  int columns = terminalColumns(out_);
  drawLive(foldLine(std::string(text), path, columns > 0 ? columns : kAssumedColumns));
  std::fputc('\n', out_);
  std::fflush(out_);
  lineOpen_ = false;
}

void ProgressDisplay::tick() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (terminal_ && !activity_.empty()) drawActivity();
}

void ProgressDisplay::readEnds(bool complete) {
  if (complete) {
    closeBar();
    return;
  }
  finish();
}

void ProgressDisplay::finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  activity_.clear();
  endLine();
}

void ProgressDisplay::closeBar() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (barClosed_) return;
  finished_ = true;
  draw(true);
  barClosed_ = true;
  activity_.clear();
  endLine();
}

void ProgressDisplay::endLine() {
  if (out_ == nullptr) return;
  if (lineOpen_) std::fputc('\n', out_);
  lineOpen_ = false;
  std::fflush(out_);
}

void ProgressDisplay::writeLine(const std::string& text) {
  if (out_ == nullptr) return;
  endLine();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void ProgressDisplay::drawActivity() {
  if (out_ == nullptr) return;
  // The elapsed time is the line's last word; the text before it is fitted.
  std::string elapsed = fmt::format(" ({:.0f} s)", secondsSince(activityStart_));
  int columns = terminalColumns(out_);
  if (columns <= 0) columns = kAssumedColumns;
  int room = std::max(1, columns - static_cast<int>(elapsed.size()));
  drawLive(fitLiveLine(activity_, activityPath_, room) + elapsed);
}

// Redraws the live line in place. A terminal narrowed since the last draw
// may have wrapped that line onto several rows: the cursor goes up to its
// first row and everything from there is cleared.
void ProgressDisplay::drawLive(const std::string& text) {
  // A folded line's rows each clear what a longer live line left on them.
  std::string line;
  for (char c : text) {
    if (c == '\n') line += "\033[K";
    line += c;
  }
  int columns = terminalColumns(out_);
  size_t wrapped = lineOpen_ && columns > 0
                       ? (liveWidth_ - (liveWidth_ > 0 ? 1 : 0)) / static_cast<size_t>(columns)
                       : 0;
  if (wrapped > 0) {
    std::fprintf(out_, "\r\033[%zuA\033[J%s", wrapped, line.c_str());
  } else {
    std::fprintf(out_, "\r%s\033[K", line.c_str());
  }
  std::fflush(out_);
  liveWidth_ = text.size();
  lineOpen_ = true;
}

void ProgressDisplay::drawPlain(int percent) {
  int step = percent / kPlainPercentStep * kPlainPercentStep;
  if (step == shownPercent_) return;
  shownPercent_ = step;
  std::fprintf(out_, "progress %d%% (%llu of %llu bytes)\n", step,
               static_cast<unsigned long long>(sent_), static_cast<unsigned long long>(total_));
  std::fflush(out_);
}

void ProgressDisplay::draw(bool force) {
  // Nothing to count before the engine names the total, nor once the bar
  // was closed.
  if (!started_ || barClosed_ || out_ == nullptr || total_ == 0) return;
  int percent = percentOf(sent_, total_, finished_);
  if (!terminal_) {
    drawPlain(percent);
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  double seconds = secondsSince(start_);
  BarFigures figures;
  figures.sent = sent_;
  figures.total = total_;
  figures.percent = percent;
  if (seconds > 0) figures.bytesPerSecond = static_cast<double>(sent_) / seconds;
  if (figures.bytesPerSecond > 0 && total_ >= sent_) {
    figures.secondsLeft = static_cast<double>(total_ - sent_) / figures.bytesPerSecond;
  }
  drawLive(barLine(figures, terminalColumns(out_)));
}

}  // namespace vk::cli
