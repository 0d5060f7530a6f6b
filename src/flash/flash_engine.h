// One update run's engine: the link, the protocol state, the download and
// the non-visual half of the progress page (its watchdog, its end result).
// The wizard and vkflash both drive it; neither holds engine logic.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "flash/bootloader_link.h"
#include "flash/observer.h"
#include "flash/protocol_state.h"
#include "flash/ui_seam.h"
#include "flash/watchdog_timer.h"
#include "flash/wizard_state.h"
#include "platform/file_system.h"

namespace vk {

// How the progress page ended.
enum PageResult : int {
  kPageClosed = 0,          // the run was ended (an error page was shown)
  kPageFinished = 1,        // the download finished
  kPageWatchdog = 2,        // no progress for the watchdog's period
  kPageDownloadFailed = 3,  // the download gave up (refused, link lost, failed)
};

class FlashEngine {
 public:
  FlashEngine(WizardState& state, FlowUi& ui, FlashObserver& observer);
  ~FlashEngine();
  FlashEngine(const FlashEngine&) = delete;
  FlashEngine& operator=(const FlashEngine&) = delete;

  WizardState& state() { return state_; }
  ProtocolState& protocol() { return protocol_; }
  DownloadContext& download() { return download_; }
  BootloaderLink& link() { return link_; }

  bool openBootloaderLink(const LinkOptions& options) { return link_.open(options); }

  // Reads the identity record through the bootloader into state().device.
  bool queryBootloaderIdentity();

  // Sends the download preamble and waits until the download has ended or
  // the progress page gave up. Runs on the progress page's worker.
  void startImageDownload();

  // The progress worker of the normal road: identity query, image check
  // against it, download. A failure shows its page and asks the run to end.
  void runNormalWorker();

  // Shows the progress page: starts `worker` on its own thread, arms the
  // watchdog and waits until the page ends. Returns a PageResult.
  int runProgressPage(std::function<void()> worker);
  void endProgressPage(int result);
  bool progressPageShowing() const;

  void armWatchdog(uint32_t ms) { watchdog_.arm(ms); }
  void killWatchdog() { watchdog_.kill(); }

  // Moves the progress bar; 0 also resets the bar and the handheld's marks,
  // 100 ends the page with kPageFinished.
  void reportProgress(int percent);

  // A check run on the download thread after the start block is
  // acknowledged and before the handheld is told to run the image (a
  // read-back of what was written). When it returns false the download ends
  // there: no "task 0", the handheld stays in its bootloader.
  void checkBeforeRun(std::function<bool()> check) { checkBeforeRun_ = std::move(check); }

  // Writing a range back (restore), on the caller's thread: one erase and its
  // answer, then counted blocks of at most one download block each, every
  // one answered before the next; the identity block goes as one 0x4000-byte
  // block, as the patch tool writes it. False at the first refusal, time-out
  // or lost link.
  bool eraseRange(uint32_t address, uint32_t length);
  // `fill` puts `count` bytes of the range from `offset` on into `out`
  // (false: they cannot be had, the write ends). A stop asked for between
  // blocks ends it before the next block.
  using RangeFill = std::function<bool(uint32_t offset, uint8_t* out, uint32_t count)>;
  bool writeRange(uint32_t address, uint32_t length, const RangeFill& fill);

  // Ends the link and every thread of the engine.
  void shutdown();

  // Asks the download to stop at its next block boundary: a block already
  // announced to the handheld is written and answered first, so the
  // bootloader is left waiting for a command, never in the middle of a block.
  void requestStopBetweenBlocks() { stopBetweenBlocks_ = true; }
  bool stopBetweenBlocksRequested() const { return stopBetweenBlocks_; }

 private:
  void watchdogFired();
  // Ends the link the way every owner does: stop flag first, then the port.
  void endLink();
  void launchDownloadThread();
  int imageDownloader();
  bool runDownloadPasses(InputFile& file, uint32_t total);
  bool sendBlock(uint32_t address, const uint8_t* data, uint32_t length, const char* debugFormat);
  void updateProgress(uint32_t remaining, uint32_t total);
  bool finishDownload(InputFile& file);
  bool eraseOnce(uint32_t total);
  bool waitAnswer(Event& event, uint32_t ms);
  bool stoppedBetweenBlocks();
  void failDownload(std::string_view text);
  void closeImageFile();

  WizardState& state_;
  FlowUi& ui_;
  FlashObserver& observer_;
  ProtocolState protocol_;
  DownloadContext download_;
  BootloaderLink link_;

  mutable std::mutex pageMutex_;
  std::condition_variable pageEnded_;
  bool pageShowing_ = false;
  int pageResult_ = kPageClosed;

  std::mutex imageFileMutex_;
  InputFile imageFile_;  // left open by the download start, closed by the watchdog

  // Handheld progress marks of the current download.
  uint32_t markPosition_ = 0;
  uint32_t marksSent_ = 0;
  uint64_t bytesSent_ = 0;
  uint64_t bytesTotal_ = 0;
  std::atomic<bool> stopBetweenBlocks_{false};
  std::function<bool()> checkBeforeRun_;

  std::mutex threadMutex_;
  std::thread downloadThread_;
  std::thread worker_;
  WatchdogTimer watchdog_;  // last: its thread stops before the rest goes
};

}  // namespace vk
