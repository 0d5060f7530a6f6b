// One handheld of several flashed at once: its own state, engine, link,
// identity check, resume record and run record. Nothing of it is shared with
// the other handhelds but the image file, which each engine opens for
// reading itself. It reports through a FleetObserver and returns its
// outcome; it prints nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "flash/bootloader_link.h"
#include "flash/error_codes.h"
#include "flash/flash_engine.h"
#include "flash/wizard_state.h"
#include "operations/flash_record.h"
#include "operations/handheld_watch.h"
#include "platform/settings_store.h"

namespace vk {

// Where one handheld's run stands.
enum class HandheldPhase { waiting, link, identity, erase, write, ended };
const char* phaseName(HandheldPhase phase);

struct HandheldStatus {
  std::string port;
  std::string identity;  // "model (language)" once read; empty before
  HandheldPhase phase = HandheldPhase::waiting;
  uint64_t sent = 0;   // image bytes handed to the link
  uint64_t total = 0;  // image bytes to send
};

struct HandheldOutcome {
  RunResult result = RunResult::failed;
  ErrorPage error = ErrorPage::none;  // the failure's number (none when written or stopped)
  std::string detail;                 // what went wrong, one line; empty when nothing did
  bool flashTouched = false;          // the erase was sent: the old image is gone
};

// What a fleet reports; called on the handhelds' own threads.
class FleetObserver {
 public:
  virtual ~FleetObserver() = default;
  virtual void handheldChanged(size_t index, const HandheldStatus& status) = 0;
  // The handheld's run is over (its record's clock may stop here).
  virtual void handheldEnded(size_t /*index*/, const HandheldOutcome& /*outcome*/) {}
};

// The image every handheld of the fleet gets, checked once beforehand.
struct FleetImage {
  std::string path;  // absolute
  RomImageHeader header;
  uint64_t sizeBytes = 0;
};

class HandheldFlash {
 public:
  HandheldFlash(size_t index, const FleetImage& image, LinkOptions link, SettingsStore& resume,
                FleetObserver& observer);
  HandheldFlash(const HandheldFlash&) = delete;
  HandheldFlash& operator=(const HandheldFlash&) = delete;

  // Link, identity, the image checked against the handheld, the resume
  // record kept, the download; on its caller's thread.
  HandheldOutcome run();
  // From any thread: the run stops at its next safe point (before the link's
  // next step, or after the block in flight).
  void requestStop();

  const std::string& port() const { return port_; }
  HandheldStatus status();
  FlashRecord& record() { return record_; }
  const WizardState& state() const { return state_; }

 private:
  HandheldOutcome prepare();
  HandheldOutcome download();
  HandheldOutcome outcome(int pageResult);
  HandheldOutcome ended(RunResult result, ErrorPage error, std::string detail);
  bool stopAsked() const { return stopAsked_; }
  // True (and the run marked as downloading) unless a stop came first.
  bool beginDownload();
  void setPhase(HandheldPhase phase);
  void publish();

  size_t index_;
  const FleetImage& image_;
  LinkOptions link_;
  std::string port_;
  SettingsStore& resume_;
  FleetObserver& observer_;
  WizardState state_;
  HandheldUi ui_;
  FlashRecord record_;
  HandheldWatch watch_;
  FlashEngine engine_;

  std::mutex stopMutex_;
  std::atomic<bool> stopAsked_{false};
  bool downloading_ = false;  // under stopMutex_

  std::mutex statusMutex_;
  HandheldStatus status_;
};

}  // namespace vk
