#include "cli/progress_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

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

std::string barLine(const BarFigures& f, int columns) {
  if (columns <= 0) columns = kAssumedColumns;
  std::string eta = f.secondsLeft < 0 ? "--:--:--" : clockText(f.secondsLeft);
  std::string percent = fmt::format("{:3d}%", f.percent);
  std::string bytes = fmt::format("  {} / {}", humanBytes(static_cast<double>(f.sent)),
                                  humanBytes(static_cast<double>(f.total)));
  std::string speed = fmt::format("  {}/s  ETA {}", humanBytes(f.bytesPerSecond), eta);
  // The widest tail that still leaves room for a useful bar.
  for (const std::string& tail : {percent + bytes + speed, percent + bytes, percent}) {
    int width = columns - 1 - 3 - static_cast<int>(tail.size());  // "[", "] "
    if (width < kMinBarWidth) continue;
    int filled = f.percent * width / kFullPercent;
    return fmt::format("[{}{}] {}", std::string(static_cast<size_t>(filled), '#'),
                       std::string(static_cast<size_t>(width - filled), '.'), tail);
  }
  return cut(percent + bytes, columns);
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

void ProgressDisplay::activity(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!terminal_) {
    writeLine(std::string(text));
    return;
  }
  endLine();
  activity_ = text;
  activityStart_ = std::chrono::steady_clock::now();
  drawActivity();
}

void ProgressDisplay::settle(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (out_ != nullptr && terminal_ && !activity_.empty() && lineOpen_) {
    std::fprintf(out_, "\r%s\033[K\n", cut(std::string(text), terminalColumns(out_)).c_str());
    std::fflush(out_);
    lineOpen_ = false;
    activity_.clear();
    return;
  }
  activity_.clear();
  writeLine(std::string(text));
}

void ProgressDisplay::tick() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (terminal_ && !activity_.empty()) drawActivity();
}

void ProgressDisplay::readEnds(bool complete) {
  if (complete) progress(100);
  finish();
}

void ProgressDisplay::finish() {
  std::lock_guard<std::mutex> lock(mutex_);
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
  std::string line = fmt::format("{} ({:.0f} s)", activity_, secondsSince(activityStart_));
  std::fprintf(out_, "\r%s\033[K", cut(line, terminalColumns(out_)).c_str());
  std::fflush(out_);
  lineOpen_ = true;
}

void ProgressDisplay::draw(bool force) {
  // Nothing to count before the engine names the total.
  if (!started_ || out_ == nullptr || total_ == 0) return;
  int percent = percentOf(sent_, total_, finished_);
  if (!terminal_) {
    // Plain lines: one per change of the percentage.
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    std::fprintf(out_, "progress %d%% (%llu of %llu bytes)\n", percent,
                 static_cast<unsigned long long>(sent_), static_cast<unsigned long long>(total_));
    std::fflush(out_);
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
  std::fprintf(out_, "\r%s\033[K", barLine(figures, terminalColumns(out_)).c_str());
  std::fflush(out_);
  lineOpen_ = true;
}

}  // namespace vk::cli
