#include "operations/handheld_flash.h"

#include <fmt/format.h>

#include "flash/protocol.h"
#include "flash/rom_image.h"
#include "operations/printable.h"
#include "operations/resume_record.h"

namespace vk {
namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;

struct PhaseRow {
  HandheldPhase phase;
  const char* name;
};

constexpr PhaseRow kPhaseNames[] = {
    {HandheldPhase::waiting, "waiting"},   {HandheldPhase::link, "link"},
    {HandheldPhase::identity, "identity"}, {HandheldPhase::erase, "erase"},
    {HandheldPhase::write, "write"},       {HandheldPhase::ended, "ended"},
};

std::string identityText(const DeviceIdentity& device) {
  return fmt::format("{} ({})", printable(device.modelId), printable(device.languageCode));
}

}  // namespace

const char* phaseName(HandheldPhase phase) {
  for (const PhaseRow& row : kPhaseNames) {
    if (row.phase == phase) return row.name;
  }
  return "?";
}

HandheldFlash::HandheldFlash(size_t index, const FleetImage& image, LinkOptions link,
                             SettingsStore& resume, FleetObserver& observer)
    : index_(index),
      image_(image),
      link_(std::move(link)),
      port_(link_.ports.empty() ? std::string() : link_.ports.front().name),
      resume_(resume),
      observer_(observer),
      engine_(state_, ui_, watch_) {
  status_.port = port_;
  status_.total = image.sizeBytes - kStartBlockFileOffset;
  ui_.onClose([this] { engine_.endProgressPage(kPageClosed); });
  watch_.setHooks({
      [this] {
        record_.beginPhase("erase");
        setPhase(HandheldPhase::erase);
      },
      [this] {
        record_.beginPhase("write");
        setPhase(HandheldPhase::write);
      },
      [this](uint64_t sent, uint64_t total) {
        record_.setBytes(sent, total);
        {
          std::lock_guard<std::mutex> lock(statusMutex_);
          status_.sent = sent;
          status_.total = total;
        }
        publish();
      },
      // A failure that follows a stop (the watchdog's, the end of the run)
      // is not the cause: whoever stopped the run ends its page.
      [this] {
        if (!state_.stopRequested) engine_.endProgressPage(kPageClosed);
      },
  });
}

void HandheldFlash::setPhase(HandheldPhase phase) {
  {
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_.phase = phase;
  }
  publish();
}

HandheldStatus HandheldFlash::status() {
  std::lock_guard<std::mutex> lock(statusMutex_);
  return status_;
}

void HandheldFlash::publish() {
  HandheldStatus copy;
  {
    std::lock_guard<std::mutex> lock(statusMutex_);
    copy = status_;
  }
  observer_.handheldChanged(index_, copy);
}

void HandheldFlash::requestStop() {
  std::lock_guard<std::mutex> lock(stopMutex_);
  stopAsked_ = true;
  engine_.requestStopBetweenBlocks();
  // Before the download nothing is in flight: the link's waits end now.
  if (!downloading_) state_.stopRequested = true;
}

bool HandheldFlash::beginDownload() {
  std::lock_guard<std::mutex> lock(stopMutex_);
  if (stopAsked_) return false;
  downloading_ = true;
  return true;
}

HandheldOutcome HandheldFlash::run() {
  chooseImagePath(state_, image_.path);
  state_.imageSizeKB = static_cast<uint32_t>(image_.sizeBytes >> 10);
  record_.setImage(image_.path, image_.header, image_.sizeBytes);
  HandheldOutcome result = prepare();
  if (result.result == RunResult::written) result = download();
  engine_.shutdown();
  setPhase(HandheldPhase::ended);
  observer_.handheldEnded(index_, result);
  return result;
}

// The link, the identity and the image checked against it; `written` here
// means "ready to write".
HandheldOutcome HandheldFlash::prepare() {
  if (stopAsked()) return ended(RunResult::interrupted, ErrorPage::none, "");
  record_.beginPhase("link");
  setPhase(HandheldPhase::link);
  if (!engine_.openBootloaderLink(link_)) {
    if (stopAsked()) return ended(RunResult::interrupted, ErrorPage::none, "");
    return ended(RunResult::failed, ErrorPage::noLink, "tried " + port_);
  }
  record_.setLink(engine_.link().portName(), state_.serialLink);
  record_.beginPhase("identity");
  setPhase(HandheldPhase::identity);
  bool identified = engine_.queryBootloaderIdentity();
  if (stopAsked()) return ended(RunResult::interrupted, ErrorPage::none, "");
  if (!identified) return ended(RunResult::failed, ui_.firstError(), "");
  record_.setHandheld(state_.device);
  {
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_.identity = identityText(state_.device);
  }
  publish();
  if (!checkImageAgainstDevice(state_, state_.device, ui_)) {
    return ended(RunResult::refused, ui_.firstError(), "");
  }
  return ended(RunResult::written, ErrorPage::none, "");
}

HandheldOutcome HandheldFlash::download() {
  if (!beginDownload()) return ended(RunResult::interrupted, ErrorPage::none, "");
  record_.beginPhase("start");
  // Kept while the download runs: `flash --resume` on this port finishes an
  // interrupted update.
  keepResumeRecord(state_, ui_, &resume_);
  int pageResult = engine_.runProgressPage([this] { engine_.startImageDownload(); });
  engine_.shutdown();
  return outcome(pageResult);
}

HandheldOutcome HandheldFlash::outcome(int pageResult) {
  if (pageResult == kPageFinished && state_.updateState == kUpdateAcknowledged) {
    dropResumeRecord(state_, ui_, &resume_);
    return ended(RunResult::written, ErrorPage::none, "");
  }
  std::optional<DownloadFailure> failure = watch_.failure();
  // A refusal, a lost link or a silent handheld is the outcome even when a
  // stop was asked for: the handheld's state is then not the safe one.
  bool handheldEnded =
      (failure && *failure != DownloadFailure::ended) || pageResult == kPageWatchdog;
  if (engine_.stopBetweenBlocksRequested() && !handheldEnded) {
    // Nothing erased: the handheld still holds its image, nothing to resume.
    if (!watch_.flashTouched()) dropResumeRecord(state_, ui_, &resume_);
    return ended(RunResult::interrupted, ErrorPage::none, "");
  }
  if (ui_.firstError() != ErrorPage::none) return ended(RunResult::failed, ui_.firstError(), "");
  std::string detail = pageResult == kPageWatchdog
                           ? watch_.silenceText(protocol::kWatchdogMs / kMillisecondsPerSecond)
                           : watch_.failureText(engine_.download().lastError.get());
  return ended(RunResult::failed, ErrorPage::updateFailed, detail);
}

HandheldOutcome HandheldFlash::ended(RunResult result, ErrorPage error, std::string detail) {
  HandheldOutcome outcome;
  outcome.result = result;
  outcome.error = error;
  outcome.detail = printable(detail);
  outcome.flashTouched = watch_.flashTouched();
  return outcome;
}

}  // namespace vk
