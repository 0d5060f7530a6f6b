// What one handheld of a fleet answers: its front end for the engine's page
// requests (the first error page kept, a close ends the progress page) and
// its observer of the download (the step in flight and how it failed, named
// for the final table).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "flash/observer.h"
#include "flash/ui_seam.h"

namespace vk {

class HandheldUi : public FlowUi {
 public:
  void showErrorPage(ErrorPage page) override;
  void requestClose() override;
  void onClose(std::function<void()> close) { close_ = std::move(close); }
  ErrorPage firstError() const { return firstError_; }

 private:
  std::atomic<ErrorPage> firstError_{ErrorPage::none};
  std::function<void()> close_;
};

// How the handheld met the command in flight.
enum class DownloadFailure { refused, linkGone, ended };

class HandheldWatch : public FlashObserver {
 public:
  struct Hooks {
    std::function<void()> erasing;                  // the erase is about to be sent
    std::function<void()> writing;                  // the blocks begin
    std::function<void(uint64_t, uint64_t)> bytes;  // sent, total
    std::function<void()> failed;                   // the download failed (once)
  };
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  void progressReset() override;
  void bytesSent(uint64_t sent, uint64_t total) override;
  void flashStep(const FlashStep& step) override;
  void handheldRefused() override;
  void linkLost() override;
  void downloadEnded(bool finished) override;

  std::optional<DownloadFailure> failure() const;
  // "the handheld refused the data block at flash address 0x0002C000 (131072
  // bytes) (answer "F")"; `engineText` is added to a failure nothing names.
  std::string failureText(const std::string& engineText) const;
  // The step in flight as if the handheld had not answered for `seconds`.
  std::string silenceText(uint32_t seconds) const;
  bool flashTouched() const;

 private:
  void fail(DownloadFailure failure);
  std::string stepText() const;

  Hooks hooks_;
  mutable std::mutex mutex_;
  std::optional<FlashStep> step_;
  bool downloading_ = false;
  std::optional<DownloadFailure> failed_;
};

}  // namespace vk
