#include "flash/flash_engine.h"

#include <algorithm>
#include <chrono>

#include "platform/clock.h"

namespace vk {
namespace {
// Wall-clock step at which long waits look at stopRequested.
constexpr std::chrono::milliseconds kStopCheckStep{20};
}  // namespace

FlashEngine::FlashEngine(WizardState& state, FlowUi& ui, FlashObserver& observer)
    : state_(state),
      ui_(ui),
      observer_(observer),
      link_(state, protocol_, download_,
            {[this] {
               if (progressPageShowing()) armWatchdog(protocol::kWatchdogMs);
             },
             [this] { launchDownloadThread(); },
             [this](const LinkAttemptReport& report) { observer_.linkAttempt(report); },
             [this] { observer_.handheldRefused(); }, [this] { observer_.linkLost(); }}),
      watchdog_([this] { watchdogFired(); }) {}

FlashEngine::~FlashEngine() {
  shutdown();
}

void FlashEngine::shutdown() {
  watchdog_.kill();
  state_.stopRequested = true;
  link_.shutdown();
  endProgressPage(kPageClosed);
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (worker_.joinable()) worker_.join();
  if (downloadThread_.joinable()) downloadThread_.join();
  closeImageFile();
}

bool FlashEngine::progressPageShowing() const {
  std::lock_guard<std::mutex> lock(pageMutex_);
  return pageShowing_;
}

void FlashEngine::endProgressPage(int result) {
  {
    std::lock_guard<std::mutex> lock(pageMutex_);
    if (!pageShowing_) return;
    pageShowing_ = false;
    pageResult_ = result;
  }
  pageEnded_.notify_all();
}

int FlashEngine::runProgressPage(std::function<void()> worker) {
  {
    std::lock_guard<std::mutex> lock(pageMutex_);
    pageShowing_ = true;
    pageResult_ = kPageClosed;
  }
  // Armed before the worker starts: the worker may arm a shorter limit of
  // its own (the identity query's 10 s) that this must not override.
  armWatchdog(protocol::kWatchdogMs);
  {
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread(std::move(worker));
  }
  std::unique_lock<std::mutex> lock(pageMutex_);
  pageEnded_.wait(lock, [this] { return !pageShowing_; });
  return pageResult_;
}

// The progress page's timer 2: no progress for its period ends the update.
// The link's owner sets stopRequested first, then closes the handles once.
// The page's result is decided first: the worker, woken by the stop flag,
// asks the run to close, and that must not pass for the page's own end.
void FlashEngine::watchdogFired() {
  endProgressPage(kPageWatchdog);
  state_.stopRequested = true;
  closeImageFile();
  endLink();
  watchdog_.kill();
}

void FlashEngine::endLink() {
  state_.stopRequested = true;
  link_.closePort();
}

void FlashEngine::closeImageFile() {
  std::lock_guard<std::mutex> lock(imageFileMutex_);
  imageFile_.close();
}

void FlashEngine::reportProgress(int percent) {
  armWatchdog(protocol::kWatchdogMs);
  if (percent == 0) {
    observer_.progressReset();
    link_.sendCommand(protocol::kClearMarks);
    return;
  }
  if (percent == 100) {
    endProgressPage(kPageFinished);
    return;
  }
  observer_.progress(percent);
}

bool FlashEngine::waitAnswer(Event& event, uint32_t ms) {
  auto deadline = std::chrono::steady_clock::now() + scaled(ms);
  while (!state_.stopRequested) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    auto step = std::min<std::chrono::nanoseconds>(deadline - now, kStopCheckStep);
    if (event.waitFor(step)) return true;
  }
  return false;
}

void FlashEngine::launchDownloadThread() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (downloadThread_.joinable()) downloadThread_.join();
  downloadThread_ = std::thread([this] {
    imageDownloader();
    int32_t reached = state_.updateState;
    observer_.downloadEnded(reached == kUpdateFinished || reached == kUpdateAcknowledged);
  });
}

}  // namespace vk
