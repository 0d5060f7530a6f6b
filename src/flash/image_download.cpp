// The download: the preamble, then the download thread that erases the
// flash range, writes the body in 128 KB blocks, the start block last, moves
// the progress marks and lets the handheld run the new image.
#include <fmt/format.h>

#include <memory>
#include <new>
#include <vector>

#include "flash/flash_engine.h"
#include "flash/rom_image.h"
#include "platform/clock.h"
#include "platform/debug_out.h"

namespace vk {
namespace {

using namespace protocol;

constexpr uint32_t kPreambleDelayMs = 2000;
constexpr uint32_t kPortWaitWatchdogMs = 20000;
constexpr uint32_t kPortPollMs = 1;
constexpr uint32_t kFinishPollMs = 10;
constexpr uint32_t kEraseDelayMs = 3000;
constexpr uint32_t kPassPauseMs = 100;
constexpr uint32_t kPromptLimitMs = 60000;
constexpr uint32_t kMarkPauseMs = 500;
constexpr uint32_t kRunPauseMs = 1000;
constexpr uint32_t kBlockSize = 131072;
constexpr uint32_t kChunkSize = 1024;
constexpr uint32_t kStartBlockReadAttempts = 10;
constexpr uint32_t kFirstMarkPosition = 2;
constexpr uint32_t kBodyAddress = 0x2C000;
constexpr uint32_t kStartBlockAddress = 0x24000;

// What a block read that fell short emits: a full block has one text; the
// last body block tells a failed read from one that found the end of the file.
enum class BlockKind { full, last };

std::string_view readFailureText(BlockKind kind, int64_t got) {
  if (kind == BlockKind::full) return "\n  Read file fial!\n";
  return got == 0 ? "\n Read file fial!\n" : "\nRead file fial!\n";
}

void emit(std::string_view text) {
  debugOut(text);
}

}  // namespace

void FlashEngine::startImageDownload() {
  sleepMs(kPreambleDelayMs);
  armWatchdog(kPortWaitWatchdogMs);
  while (!link_.portOpen()) {
    if (state_.stopRequested) return;
    sleepMs(kPortPollMs);
  }
  // Re-armed rather than killed: a preamble that is never echoed still ends
  // the run through the watchdog.
  armWatchdog(kWatchdogMs);

  {
    std::lock_guard<std::mutex> lock(imageFileMutex_);
    if (openImageFile(imageFile_, state_.imagePath) != OpenError::none) {
      endLink();
      ui_.showErrorPage(ErrorPage::cannotOpenImage);
      ui_.requestClose();
      return;
    }
    uint64_t size = 0;
    if (!imageFile_.size(&size)) {
      imageFile_.close();
      emit("\nGet File size error\n");
    }
  }

  link_.sendCommand(kAddressParameter);
  link_.sendCommand(kOffsetParameter);
  state_.updateState = kUpdateDownloading;
  if (!link_.sendCommand(kDownloadStart)) {
    state_.updateState = kUpdateIdle;
    ui_.hideProgressPage();
    ui_.showErrorPage(ErrorPage::updateFailed);
    ui_.requestClose();
    return;
  }
  while (!state_.stopRequested) {
    int32_t finished = kUpdateFinished;
    if (state_.updateState.compare_exchange_strong(finished, kUpdateAcknowledged)) {
      endProgressPage(kPageFinished);
      return;
    }
    if (state_.updateState == kUpdateAcknowledged) return;
    sleepMs(kFinishPollMs);
  }
}

bool FlashEngine::stoppedBetweenBlocks() {
  if (!stopBetweenBlocks_) return false;
  failDownload("\nStopped between blocks on request\n");
  return true;
}

void FlashEngine::failDownload(std::string_view text) {
  download_.lastError.set(text);
  emit(text);
}

int FlashEngine::imageDownloader() {
  struct RunningGuard {
    std::atomic<bool>& running;
    ~RunningGuard() { running = false; }
  } guard{download_.running};

  // The length text is reported by the bootloader but not needed: the
  // image's own size decides what is written.
  std::optional<uint32_t> base = parseAddressText(download_.addressText.get());
  // The wizard sends base address 0; anything else (a text that is no
  // address at all included) would write the image to the wrong place.
  if (base != 0u) {
    failDownload("\nBase address is not 0\n");
    return 0;
  }

  std::string path = download_.imagePath.get();
  if (path.empty()) path = state_.imagePath;  // no ":F=" line came
  InputFile file;
  if (openImageFile(file, path) != OpenError::none) {
    endLink();
    ui_.showErrorPage(ErrorPage::cannotOpenImage);
    ui_.requestClose();
    return 0;
  }
  uint64_t size = 0;
  if (!file.size(&size)) {
    failDownload("\nGet File size error\n");
    return 0;
  }
  if (size <= kStartBlockFileOffset) {
    emit("\r\n FileSize <= SKIP_ADDRESS!\r\n");
    failDownload("\nImgSize <= SKIP_ADDRESS\n");
    return 0;
  }
  if (size < kBodyFileOffset) {
    emit("\r\n FileSize < SKIP_ADDRESS + start block!\r\n");
    failDownload("\nImgSize has no complete start block\n");
    return 0;
  }
  if (size > kLargestImageFile) {
    failDownload("\nImgSize too large\n");
    return 0;
  }
  uint32_t total = static_cast<uint32_t>(size - kStartBlockFileOffset);
  if (!eraseOnce(total)) return 0;
  if (!file.seek(kBodyFileOffset)) {
    failDownload("\n  Read file fial!\n");
    return 0;
  }
  runDownloadPasses(file, total);
  if (state_.updateState == kUpdateAcknowledged) reportProgress(100);
  return 1;
}

bool FlashEngine::eraseOnce(uint32_t total) {
  if (protocol_.eraseState != kEraseNotSent) return true;
  sleepMs(kEraseDelayMs);
  if (stoppedBetweenBlocks()) return false;
  observer_.stage("erasing flash");
  observer_.flashStep({FlashStepKind::erase, kStartBlockAddress, total});
  protocol_.eraseEvent.reset();
  protocol_.eraseState = kEraseAwaited;
  link_.sendCommand(eraseCommand(total));
  if (!waitAnswer(protocol_.eraseEvent, kEraseLimitMs)) {
    failDownload("\nErase Flash time out\n");
    return false;
  }
  return true;
}

bool FlashEngine::runDownloadPasses(InputFile& file, uint32_t total) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBlockSize]);
  if (!buffer) {
    emit("\r\n can't allocation memory\r\n");
    return false;
  }
  observer_.stage("writing image");
  reportProgress(0);
  markPosition_ = kFirstMarkPosition;
  marksSent_ = 0;
  bytesSent_ = 0;
  bytesTotal_ = total;
  uint32_t remaining = total - kStartBlockSize;
  uint32_t address = kBodyAddress;
  // Never between the erase and the first block: a stop there would leave
  // the erased range blank.
  bool blockSent = false;

  while (true) {
    sleepMs(kPassPauseMs);
    protocol_.blockState = true;
    if (!download_.running || state_.stopRequested) return false;
    if (blockSent && stoppedBetweenBlocks()) return false;
    if (remaining == 0) return finishDownload(file);

    uint32_t length = remaining >= kBlockSize ? kBlockSize : remaining;
    int64_t got = file.read(buffer.get(), length);
    if (got != static_cast<int64_t>(length)) {
      emit(readFailureText(length == kBlockSize ? BlockKind::full : BlockKind::last, got));
      return false;
    }
    const char* format = length == kBlockSize
                             ? "\r\naddress={:x}\r"
                             : "\r\nNeedFlashSize<szNeedFlashSize and naddress={:x}\r\n";
    if (!sendBlock(address, buffer.get(), length, format)) return false;
    blockSent = true;
    address += length;
    remaining -= length;
    updateProgress(remaining, total);
    if (!waitAnswer(protocol_.notifyEvent, kBlockAnswerLimitMs)) {
      emit("\n Request record 60 seconds time out\n");
      return false;
    }
  }
}

// Write request, prompt, then "JEXS", the data in 1,024-byte writes and
// "JEXE". A failed data write abandons the block: sending "JEXE" after a
// short block would make the bootloader take the next command as data.
bool FlashEngine::sendBlock(uint32_t address, const uint8_t* data, uint32_t length,
                            const char* debugFormat) {
  observer_.flashStep({FlashStepKind::block, address, length});
  protocol_.hBeginWriteEvent.reset();
  protocol_.wdataPromptPending = true;
  link_.sendCommand(writeRequest(address, length));
  emit(fmt::format(fmt::runtime(debugFormat), address));
  if (!waitAnswer(protocol_.hBeginWriteEvent, kPromptLimitMs)) {
    emit("\n Request wdata 60 seconds time out\n");
    return false;
  }
  protocol_.notifyEvent.reset();
  auto sent = link_.sendFramed(data, length, kChunkSize, [this](size_t chunk) {
    bytesSent_ += chunk;
    observer_.bytesSent(bytesSent_, bytesTotal_);
  });
  if (sent == BootloaderLink::FramedSend::dataFailed) {
    failDownload("\nWrite data fail, block abandoned\n");
  }
  return sent == BootloaderLink::FramedSend::sent;
}

void FlashEngine::updateProgress(uint32_t remaining, uint32_t total) {
  if (state_.updateState != kUpdateDownloading) return;
  int percent = static_cast<int>((1.0 - static_cast<double>(remaining) / total) * 100);
  if (percent != 100) reportProgress(percent);
  if (static_cast<uint32_t>(percent / 10) != marksSent_) {
    link_.sendCommand(markCommand(markPosition_));
    sleepMs(kMarkPauseMs);
    ++marksSent_;
    ++markPosition_;
  }
}

// The start block goes last: until it is written the handheld does not
// boot the new image, so an interrupted download can be taken up again.
bool FlashEngine::finishDownload(InputFile& file) {
  std::vector<uint8_t> startBlock(kStartBlockSize);
  bool read = false;
  for (uint32_t tries = 0; tries < kStartBlockReadAttempts && !read; ++tries) {
    if (tries != 0) sleepMs(kPassPauseMs);
    read = file.seek(kStartBlockFileOffset) &&
           file.read(startBlock.data(), kStartBlockSize) == kStartBlockSize;
  }
  if (!read) {
    failDownload("\n Read start block fail\n");
    return false;
  }
  if (!sendBlock(kStartBlockAddress, startBlock.data(), kStartBlockSize,
                 "\r\nNeedFlashSize=0 and naddress={:x}\r\n")) {
    return false;
  }
  if (!waitAnswer(protocol_.notifyEvent, kBlockAnswerLimitMs)) {
    emit("\n Request record 60 seconds time out\n");
    return false;
  }
  if (checkBeforeRun_ && !checkBeforeRun_()) {
    failDownload("\nCheck before run fail\n");
    return false;
  }
  link_.sendCommand(kLastMark);
  observer_.progress(100);
  // Without "task 0" the handheld stays in its bootloader: the download has
  // failed, and the watchdog ends the run with the resume record kept.
  if (!link_.sendCommand(kRunImage)) {
    failDownload("\nWrite task 0 fail\n");
    return false;
  }
  sleepMs(kRunPauseMs);
  protocol_.blockState = false;
  state_.updateState = kUpdateFinished;
  killWatchdog();
  return true;
}

}  // namespace vk
