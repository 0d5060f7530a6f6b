#include "cli/progress_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace vk::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string humanBytes(double bytes) {
  if (bytes >= 1048576.0) return fmt::format("{:.1f} MiB", bytes / 1048576.0);
  if (bytes >= 1024.0) return fmt::format("{:.1f} KiB", bytes / 1024.0);
  return fmt::format("{:.0f} B", bytes);
}

std::string clockText(double seconds) {
  auto s = static_cast<long>(seconds + 0.5);
  return fmt::format("{}:{:02d}:{:02d}", s / 3600, (s / 60) % 60, s % 60);
}

}  // namespace

void ProgressDisplay::progressReset() {
  std::lock_guard<std::mutex> lock(mutex_);
  percent_ = 0;
  shownPercent_ = -1;
  started_ = true;
  start_ = std::chrono::steady_clock::now();
  draw(true);
}

void ProgressDisplay::progress(int percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  percent_ = percent;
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
  if (lineOpen_) std::fputc('\n', out_);
  lineOpen_ = false;
  std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(out_);
}

void ProgressDisplay::finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lineOpen_) std::fputc('\n', out_);
  lineOpen_ = false;
  std::fflush(out_);
}

void ProgressDisplay::draw(bool force) {
  if (!started_) return;
  auto now = std::chrono::steady_clock::now();
  if (!terminal_) {
    // Plain lines: one per change of the percentage.
    if (percent_ == shownPercent_) return;
    shownPercent_ = percent_;
    if (total_ == 0) {
      std::fprintf(out_, "progress %d%%\n", percent_);
    } else {
      std::fprintf(out_, "progress %d%% (%llu of %llu bytes)\n", percent_,
                   static_cast<unsigned long long>(sent_), static_cast<unsigned long long>(total_));
    }
    std::fflush(out_);
    return;
  }
  if (!force && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  double seconds = std::chrono::duration<double>(now - start_).count();
  double rate = seconds > 0 ? static_cast<double>(sent_) / seconds : 0;
  std::string eta = "--:--:--";
  if (rate > 0 && total_ >= sent_) eta = clockText(static_cast<double>(total_ - sent_) / rate);
  // Between the engine's block-by-block percentages the bar follows the
  // bytes handed to the link; only the engine says 100.
  int shown = percent_;
  if (total_ > 0 && percent_ < 100) {
    shown = std::max(shown, std::min(99, static_cast<int>(sent_ * 100 / total_)));
  }
  int filled = shown * kBarWidth / 100;
  std::string bar = std::string(static_cast<size_t>(filled), '#') +
                    std::string(static_cast<size_t>(kBarWidth - filled), '.');
  std::string line = fmt::format("\r[{}] {:3d}%  {} / {}  {}/s  ETA {}\033[K", bar, shown,
                                 humanBytes(static_cast<double>(sent_)),
                                 humanBytes(static_cast<double>(total_)), humanBytes(rate), eta);
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
  lineOpen_ = true;
}

}  // namespace vk::cli
