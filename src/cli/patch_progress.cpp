#include "cli/patch_progress.h"

#include <fmt/format.h>

#include <chrono>

namespace vk::cli {
namespace {

// The live line's elapsed time is redrawn this often.
constexpr auto kTickEvery = std::chrono::milliseconds(250);

struct StepText {
  PatchStep step;
  const char* text;
};

constexpr StepText kStepTexts[] = {
    {PatchStep::reachingHandheld, "reaching the handheld"},
    {PatchStep::readingIdentity, "reading the identity record"},
    {PatchStep::scanning, "scanning the reserved area"},
    {PatchStep::readingBlock, "reading the identity block"},
    {PatchStep::savingBlock, "saving the block"},
    {PatchStep::erasing, "erasing the identity block"},
    {PatchStep::writing, "writing the identity block"},
    {PatchStep::readingBack, "reading the block back"},
};

}  // namespace

const char* patchStepText(PatchStep step) {
  for (const StepText& row : kStepTexts) {
    if (row.step == step) return row.text;
  }
  return "working";
}

PatchProgressDisplay::PatchProgressDisplay(ProgressDisplay& display, bool terminal)
    : display_(display), terminal_(terminal) {
  if (terminal_) ticker_ = std::thread([this] { tickLoop(); });
}

PatchProgressDisplay::~PatchProgressDisplay() {
  finish();
}

void PatchProgressDisplay::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  display_.finish();
}

void PatchProgressDisplay::tickLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kTickEvery, [this] { return stop_; })) display_.tick();
}

void PatchProgressDisplay::step(PatchStep step) {
  barOpen_ = false;
  shownScanStep_ = 0;
  display_.finish();
  // Steps that wait on the handheld show their elapsed time on a terminal;
  // off a terminal each is one line.
  display_.activity(patchStepText(step));
}

// On a terminal the count is redrawn in place, with the time since the scan
// began; off a terminal a line at the
// first read, at each tenth of the reads and at the last.
void PatchProgressDisplay::scanRead(uint32_t number, uint32_t count) {
  std::string text = fmt::format("{} {} of {}", patchStepText(PatchStep::scanning), number, count);
  if (terminal_) {
    display_.updateActivity(text);
    return;
  }
  uint32_t tenth = count == 0 ? 0 : number * kPlainPercentStep / count;
  if (number != 1 && number != count && tenth == shownScanStep_) return;
  shownScanStep_ = tenth;
  display_.stage(text);
}

void PatchProgressDisplay::bytesMoved(uint64_t done, uint64_t total) {
  if (!barOpen_ || done == 0) {
    barOpen_ = true;
    display_.finish();  // the step's line stays above its bar
    display_.restart(total);
  }
  display_.bytesSent(done, total);
  if (done >= total) display_.closeBar();
}

}  // namespace vk::cli
