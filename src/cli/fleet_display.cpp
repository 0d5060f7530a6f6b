#include "cli/fleet_display.h"

#include <fmt/format.h>

#include "cli/progress_display.h"
#include "cli/terminal.h"

namespace vk::cli {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
// Plain lines of a handheld that writes, besides those of its phases.
constexpr auto kPlainEvery = std::chrono::seconds(10);
constexpr int kAssumedColumns = 80;
constexpr int kFullPercent = 100;

std::string cut(std::string text, int columns) {
  if (columns <= 0) columns = kAssumedColumns;
  auto room = static_cast<size_t>(columns - 1);
  if (text.size() > room) text.resize(room);
  return text;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string fleetLine(const FleetLineFigures& f, int columns) {
  const HandheldStatus& s = f.status;
  std::string identity = s.identity.empty() ? "-" : s.identity;
  bool finished = s.phase == HandheldPhase::ended && s.total > 0 && s.sent >= s.total;
  std::string line = fmt::format("{:<14} {:<22} {:<8} {:3d}%", s.port, identity, phaseName(s.phase),
                                 percentOf(s.sent, s.total, finished));
  if (s.phase == HandheldPhase::write) {
    std::string eta = "--:--:--";
    if (f.bytesPerSecond > 0 && s.total >= s.sent) {
      eta = clockText(static_cast<double>(s.total - s.sent) / f.bytesPerSecond);
    }
    line += fmt::format("  {}/s  ETA {}", humanBytes(f.bytesPerSecond), eta);
  }
  return cut(line, columns);
}

FleetDisplay::FleetDisplay(std::FILE* out, bool terminal, const std::vector<std::string>& ports)
    : out_(out), terminal_(terminal), rows_(ports.size()) {
  for (size_t index = 0; index < ports.size(); ++index) rows_[index].status.port = ports[index];
}

void FleetDisplay::handheldChanged(size_t index, const HandheldStatus& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= rows_.size() || finished_) return;
  Row& row = rows_[index];
  if (status.phase == HandheldPhase::write && !row.writing) {
    row.writing = true;
    row.writeStart = std::chrono::steady_clock::now();
    row.writeStartBytes = status.sent;
  }
  bool phaseChanged = status.phase != row.status.phase;
  row.status = status;
  if (out_ == nullptr) return;
  if (!terminal_) {
    if (phaseChanged && status.phase != HandheldPhase::ended) printPlain(row);
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (phaseChanged || now - lastDraw_ >= kRedrawEvery) redraw();
}

void FleetDisplay::tick() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (out_ == nullptr || finished_) return;
  if (terminal_) {
    redraw();
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (now - lastPlain_ < kPlainEvery) return;
  lastPlain_ = now;
  for (const Row& row : rows_) {
    if (row.status.phase == HandheldPhase::write) printPlain(row);
  }
}

void FleetDisplay::say(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (out_ == nullptr) return;
  if (terminal_ && drawnLines_ > 0) {
    // Up over the handhelds' lines, the text in their place, then them again.
    std::fprintf(out_, "\033[%zuA\r\033[J", drawnLines_);
    drawnLines_ = 0;
  }
  std::fprintf(out_, "%s\n", text.c_str());
  if (terminal_ && !finished_) redraw();
  std::fflush(out_);
}

void FleetDisplay::finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (out_ != nullptr && terminal_ && !finished_) redraw();
  finished_ = true;
}

FleetLineFigures FleetDisplay::figuresOf(const Row& row) const {
  FleetLineFigures figures;
  figures.status = row.status;
  if (row.writing) {
    double seconds = secondsSince(row.writeStart);
    if (seconds > 0 && row.status.sent >= row.writeStartBytes) {
      figures.bytesPerSecond = static_cast<double>(row.status.sent - row.writeStartBytes) / seconds;
    }
  }
  return figures;
}

void FleetDisplay::redraw() {
  lastDraw_ = std::chrono::steady_clock::now();
  int columns = terminalColumns(out_);
  if (drawnLines_ > 0) std::fprintf(out_, "\033[%zuA", drawnLines_);
  for (const Row& row : rows_) {
    std::fprintf(out_, "\r%s\033[K\n", fleetLine(figuresOf(row), columns).c_str());
  }
  drawnLines_ = rows_.size();
  std::fflush(out_);
}

void FleetDisplay::printPlain(const Row& row) {
  std::fprintf(out_, "%s\n", fleetLine(figuresOf(row), kAssumedColumns * 2).c_str());
  std::fflush(out_);
}

}  // namespace vk::cli
