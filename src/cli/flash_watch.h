// vkflash's observer of a flash run: it draws through the progress display,
// records the run, names the port attempts' reasons, and ends the run as
// soon as the download has failed (a refusal, a lost link, a stopped
// download), naming the erase range or the block and the handheld's answer.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "cli/progress_display.h"
#include "flash/observer.h"
#include "operations/flash_record.h"

namespace vk::cli {

// What the handheld did to the command in flight.
enum class HandheldAnswer { refused, none, linkGone, other };

class FlashWatch : public FlashObserver {
 public:
  FlashWatch(ProgressDisplay& display, FlashRecord& record) : display_(display), record_(record) {}

  // Called (on any engine thread) once the download has failed.
  void onDownloadFailed(std::function<void()> end) { end_ = std::move(end); }

  void progressReset() override;
  void progress(int percent) override;
  void bytesSent(uint64_t sent, uint64_t total) override;
  void stage(std::string_view text) override;
  void linkAttempt(const LinkAttemptReport& report) override;
  void flashStep(const FlashStep& step) override;
  void handheldRefused() override;
  void linkLost() override;
  void downloadEnded(bool finished) override;

  // The download's failure ("the handheld refused the data block at
  // 0x0002C000 (answer "F")"), empty when none was seen.
  std::string failure() const;
  // How the download failed, if it did.
  std::optional<HandheldAnswer> answer() const;
  // The failure as if the handheld had not answered in time.
  std::string silence(uint32_t seconds) const;
  // "PORT: reason (advice); PORT: ..." for every port tried.
  std::string portReasons() const;
  // True once an erase was sent: the flash no longer holds the old image.
  bool flashTouched() const;
  // The handheld refused the download's very first step, its first erase:
  // most often an image larger than its flash.
  bool firstEraseRefused() const;
  // True from an erase until its first block is answered (the next block is
  // sent) or the download ends: the erased range may be blank.
  bool rangeMayBeBlank() const;
  // The engine's own text for a failure that nothing more precise names.
  void setEngineError(std::string text);

 private:
  void fail(HandheldAnswer answer);
  std::string describe(HandheldAnswer answer) const;

  ProgressDisplay& display_;
  FlashRecord& record_;
  std::function<void()> end_;
  mutable std::mutex mutex_;
  std::optional<FlashStep> step_;
  int steps_ = 0;  // erases and blocks sent
  bool downloading_ = false;
  int blocksSinceErase_ = 0;
  std::optional<HandheldAnswer> failed_;
  std::string engineError_;
  std::map<std::string, std::string> portReasons_;
};

}  // namespace vk::cli
