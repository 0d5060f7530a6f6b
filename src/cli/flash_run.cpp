#include "cli/flash_run.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "cli/command_report.h"
#include "cli/confirmation.h"
#include "cli/exit_codes.h"
#include "cli/interrupt_watch.h"
#include "cli/interrupts.h"
#include "cli/terminal.h"
#include "flash/protocol.h"
#include "flash/rom_image.h"
#include "operations/backup_taking.h"
#include "operations/download_path.h"
#include "operations/flash_read_session.h"
#include "operations/image_readback.h"
#include "operations/printable.h"
#include "operations/resume_record.h"

namespace vk::cli {
namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;

std::string imageName(const ImageInspection& image) {
  return fmt::format("{} ({} {})", printable(image.path), printable(image.header.languageCode),
                     printable(image.header.versionText));
}

// After a lost link: what brings the update to its end.
std::string resumeStep(const LinkArgs& link) {
  std::string ports;
  for (const std::string& port : link.ports) ports += " --port " + printable(port);
  return "the handheld waits in its bootloader: reconnect it and run `vkflash flash --resume" +
         ports + "`";
}

// What a dry run checked, and the flash size when it was not checked.
std::string dryRunVerdict(const ImageInspection& image) {
  std::string size =
      image.flashMB ? fmt::format(", and the image fits the {} MB flash", *image.flashMB)
                    : std::string(
                          "; the flash size was not checked (--flash-mb MB checks it; "
                          "`vkflash device-info` reports it while the handheld runs its system)");
  return "dry run: model, language and checksum match" + size + "; stopping before the erase";
}

// A first erase refused: the likeliest cause, and how to check it.
std::string tooLargeHint(const ImageInspection& image) {
  std::string hint = "the image may be larger than its flash";
  if (!image.flashMB) hint += " (the flash size was not checked: --flash-mb MB checks it)";
  return hint;
}

}  // namespace

FlashRun::FlashRun(const FlashArgs& args)
    : args_(args),
      display_(progressStream(args.quiet, args.json),
               progressOnTerminal(args.quiet, args.json, args.plain)) {}

int FlashRun::run() {
  if (int code = checkImage()) return code;
  chooseImagePath(state_, downloadPath_.path);
  engine_ = std::make_unique<FlashEngine>(state_, ui_, watch_);
  // A failure that follows a stop (the watchdog's, or the end of the run)
  // is not the cause: whoever stopped the run ends its page.
  watch_.onDownloadFailed([this] {
    if (!state_.stopRequested) engine_->endProgressPage(kPageClosed);
  });
  countInterrupts();
  InterruptWatch watch(
      display_, [this] { firstInterrupt(); }, [this] { secondInterrupt(); });
  bool readsBlocks = !args_.backupPath.empty() || args_.verify;
  // Also applies --time-scale, which the switch's pauses follow.
  options_ =
      readsBlocks ? withBlockReads(prepareLink(args_.link), &blockMode_) : prepareLink(args_.link);
  if (std::optional<int> code = throughSystem()) return *code;
  state_.imageSizeKB = static_cast<uint32_t>(image_.sizeBytes >> 10);
  if (int code = openLink()) return code;
  if (int code = readHandheld()) return code;
  return confirmAndDownload();
}

int FlashRun::checkImage() {
  // Refused here, never cut later: the download must open the very file
  // that was checked.
  std::optional<DownloadPath> path = downloadPathFor(args_.image);
  if (!path) {
    std::string message = pathTooLongText();
    int code = exitCodeOf(ErrorPage::cannotOpenImage);
    commandReport().error(code, message);
    return end(RunResult::refused, code, message);
  }
  downloadPath_ = *path;
  std::optional<unsigned> flashMB;
  if (args_.flashMB > 0) {
    flashMB = static_cast<unsigned>(args_.flashMB);
    flashSizeSource_ = "--flash-mb";
  }
  image_ = inspectImage(args_.image, flashMB);
  record_.setImage(args_.image, image_.header, image_.sizeBytes);
  Verdict verdict = judge(image_);
  if (!verdict.valid()) {
    int code = exitCodeOf(verdict.error);
    commandReport().error(code, verdict.message);
    return end(RunResult::refused, code, verdict.message);
  }
  if (args_.remembered) {
    fmt::print(stderr, "vkflash: resuming the interrupted update: {}\n", imageName(image_));
    if (int code = refuseResume(resumeImageProblem(*args_.remembered))) return code;
  }
  if (!args_.backupPath.empty()) {
    std::string problem = prepareBackupFiles(args_.backupPath, args_.force);
    if (!problem.empty()) {
      commandReport().failure(problem);
      return kFileExitCode;
    }
    partialBackup_ = std::make_unique<PartialBackupCleanup>(args_.backupPath);
  }
  if (!args_.logPath.empty() && !canAppendTo(args_.logPath)) {
    commandReport().failure(fmt::format("cannot write the log '{}'", printable(args_.logPath)));
    return kFileExitCode;
  }
  if (downloadPath_.asTyped && !args_.quiet) {
    fmt::print(stderr, "vkflash: {}\n", keptAsTypedNote(downloadPath_));
  }
  if (!args_.yes && !args_.dryRun && !isTerminal(stdin)) {
    std::string message = "nothing written: no terminal to ask on; --yes writes without asking";
    commandReport().failure(message);
    return end(RunResult::declined, kDeclinedExitCode, message);
  }
  return kSuccessExitCode;
}

// Nothing is written: the update the record names is not this one.
int FlashRun::refuseResume(const std::string& problem) {
  if (problem.empty()) return kSuccessExitCode;
  std::string message = fmt::format(
      "nothing written: {}; name the image on the command line to write it all the same", problem);
  commandReport().error(kUsageExitCode, message);
  return end(RunResult::refused, kUsageExitCode, message);
}

int FlashRun::openLink() {
  if (switched_) linkAfterSwitch(state_, system_->session(), options_);
  record_.beginPhase("link");
  display_.stage(fmt::format("opening the bootloader link ({})", portList(options_)));
  if (!engine_->openBootloaderLink(options_)) {
    display_.finish();
    if (switched_ || systemMissed_) {
      ui_.failSaying(ErrorPage::noLink, linkFailure());
    } else {
      std::string reasons = watch_.portReasons();
      ui_.fail(ErrorPage::noLink, reasons.empty() ? "tried " + portList(options_) : reasons);
    }
    return end(RunResult::failed, ui_.exitCode(), ui_.message());
  }
  std::string port = engine_->link().portName();
  record_.setLink(port, state_.serialLink);
  if (args_.remembered) {
    if (int code = refuseResume(resumePortProblem(*args_.remembered, port))) return code;
  }
  if (blockMode_) blockSource_ = std::make_unique<LinkBlockSource>(engine_->link(), blockMode_);
  display_.stage(fmt::format("link up on {} ({} link)", printable(port),
                             state_.serialLink ? "serial" : "USB"));
  return kSuccessExitCode;
}

int FlashRun::readHandheld() {
  record_.beginPhase("identity");
  if (!engine_->queryBootloaderIdentity()) {
    return end(RunResult::failed, ui_.exitCode(), ui_.message());
  }
  const DeviceIdentity& device = state_.device;
  record_.setHandheld(device);
  display_.stage(fmt::format("handheld: {} ({}, {} bootloader)", printable(device.modelId),
                             printable(device.languageCode), printable(device.bootloaderKind)));
  if (args_.remembered) {
    if (int code = refuseResume(resumeHandheldProblem(*args_.remembered, device))) return code;
  }
  if (!checkImageAgainstDevice(state_, device, ui_)) {
    return end(RunResult::refused, ui_.exitCode(), ui_.message());
  }
  return kSuccessExitCode;
}

std::string FlashRun::question() const {
  const DeviceIdentity& device = state_.device;
  std::string text =
      fmt::format("Write {} to the {} ({}, {} bootloader) on {}?", imageName(image_),
                  printable(device.modelId), printable(device.languageCode),
                  printable(device.bootloaderKind), printable(engine_->link().portName()));
  if (!image_.flashMB) {
    text +=
        " The flash size was not checked (--flash-mb MB checks it; an image larger than the "
        "flash is refused at its erase).";
  }
  return text;
}

int FlashRun::confirmAndDownload() {
  if (args_.dryRun) {
    display_.stage(dryRunVerdict(image_));
    return end(RunResult::dryRun, kSuccessExitCode, "");
  }
  if (!asked_) record_.beginPhase("confirm");
  if (!args_.yes && !asked_ && !askYesNo(question())) {
    commandReport().failure("nothing written");
    return end(RunResult::declined, kDeclinedExitCode, "nothing written");
  }
  return download();
}

int FlashRun::download() {
  uint64_t toSend = image_.sizeBytes - kStartBlockFileOffset;
  display_.stage(fmt::format("{} to send; the first {} of the image are not written",
                             humanBytes(static_cast<double>(toSend)),
                             humanBytes(static_cast<double>(kStartBlockFileOffset))));
  if (int code = backupFirst()) return code;
  if (args_.verify) engine_->checkBeforeRun([this] { return verifyBeforeRun(); });
  record_.beginPhase("start");
  // Kept while the download runs: the wizard or `flash --resume` finishes
  // an interrupted update.
  keepResumeRecord(state_, ui_);
  keepResumeTarget(state_, engine_->link().portName());
  int result = engine_->runProgressPage([this] {
    display_.stage("starting the download");
    engine_->startImageDownload();
  });
  display_.finish();
  engine_->shutdown();
  return downloadOutcome(result);
}

// Before the erase: a backup that does not complete ends the run with the
// flash untouched.
int FlashRun::backupFirst() {
  if (args_.backupPath.empty()) return kSuccessExitCode;
  record_.beginPhase("backup");
  int flashMB = args_.flashMB;
  BackupResult backup = takeBackup(*blockSource_, display_, state_.device,
                                   backupRanges(image_.sizeBytes, flashMB), args_.backupPath);
  if (backup.complete) {
    display_.stage(fmt::format("backup in {} and {}", printable(args_.backupPath),
                               printable(sidecarPathFor(args_.backupPath))));
    return kSuccessExitCode;
  }
  std::string why = backup.error.empty() ? FlashReadSession::failureText(backup.read, backup.failed)
                                         : backup.error;
  std::string message = "nothing written: the backup is not complete: " + why;
  int code = backup.error.empty() ? kReadFailedExitCode : kFileExitCode;
  commandReport().error(code, message);
  engine_->shutdown();
  return end(RunResult::failed, code, message);
}

// On the download thread, after the last block's answer and before "task 0":
// every chunk read re-arms the watchdog, as received bytes do.
bool FlashRun::verifyBeforeRun() {
  engine_->armWatchdog(protocol::kWatchdogMs);
  // Every block was answered: the write bar ends before the read-back's.
  display_.closeBar();
  ReadbackResult result =
      readBackImage(*blockSource_, display_, image_.path, image_.sizeBytes, nullptr,
                    [this](const ReadProgress&) { engine_->armWatchdog(protocol::kWatchdogMs); });
  record_.setReadBack({result.same(), result.read.seconds,
                       result.difference ? hexAddress(*result.difference) : ""});
  if (result.same()) {
    display_.stage("read back: the flash holds the image");
    return true;
  }
  ui_.fail(ErrorPage::updateFailed,
           readbackFailure(result) + "; the handheld waits in its bootloader");
  return false;
}

int FlashRun::downloadOutcome(int pageResult) {
  if (pageResult == kPageFinished && state_.updateState == kUpdateAcknowledged) {
    dropResumeRecord(state_, ui_);
    display_.stage("done: the handheld runs the new image");
    return end(RunResult::written, kSuccessExitCode, "");
  }
  std::optional<HandheldAnswer> answer = watch_.answer();
  // A refusal, a lost link or a silent handheld is the outcome even when a
  // stop was asked for: the handheld's state is then not the safe one.
  bool handheldEnded = (answer && *answer != HandheldAnswer::other) || pageResult == kPageWatchdog;
  if (engine_->stopBetweenBlocksRequested() && !handheldEnded) {
    std::string message = interruptedText();
    commandReport().failure(message);
    return end(RunResult::interrupted, kInterruptedExitCode, message);
  }
  if (ui_.firstError() != ErrorPage::none) {
    return end(RunResult::failed, ui_.exitCode(), ui_.message());
  }
  watch_.setEngineError(engine_->download().lastError.get());
  std::string detail = watch_.failure();
  if (pageResult == kPageWatchdog) {
    detail = watch_.silence(protocol::kWatchdogMs / kMillisecondsPerSecond);
  }
  if (detail.empty()) detail = "the download did not finish";
  if (watch_.firstEraseRefused()) {
    ui_.failSaying(ErrorPage::updateFailed, detail + ": " + tooLargeHint(image_));
    return end(RunResult::failed, ui_.exitCode(), ui_.message());
  }
  // The engine's text may show that the link is gone.
  if (watch_.answer() == HandheldAnswer::linkGone) detail += "; " + resumeStep(args_.link);
  ui_.fail(ErrorPage::updateFailed, detail);
  return end(RunResult::failed, ui_.exitCode(), ui_.message());
}

std::string FlashRun::interruptedText() const {
  if (inSystem_) return "interrupted: nothing written; the handheld still runs its system";
  if (!watch_.flashTouched()) {
    return "interrupted: nothing written; the handheld waits in its bootloader";
  }
  return "interrupted: the flash is incomplete; the handheld waits in its bootloader, and "
         "`vkflash flash` (or the wizard) will write the image again";
}

// The first Ctrl-C: a block in flight is finished, then the download stops;
// with nothing in flight the run stops at once.
void FlashRun::firstInterrupt() {
  engine_->requestStopBetweenBlocks();
  if (!engine_->download().running) stopNow(RunResult::interrupted, interruptedText());
  display_.stage("stopping after the block in flight (Ctrl-C again aborts at once)");
}

// Between an erase and its first block nothing ends the run: the range
// would be left blank.
void FlashRun::secondInterrupt() {
  if (watch_.rangeMayBeBlank()) {
    display_.stage(
        "waiting: an erased range is being written; ending now would leave it blank. The run "
        "stops by itself once its first block is written");
    return;
  }
  stopNow(RunResult::aborted,
          "aborted: the handheld may be in the middle of a block; restart it (power cycle) "
          "before the next try");
}

void FlashRun::stopNow(RunResult result, const std::string& message) {
  if (!args_.backupPath.empty()) discardPartialBackup(args_.backupPath);
  display_.finish();
  commandReport().failure(message);
  end(result, kInterruptedExitCode, message);
  commandReport().finish(kInterruptedExitCode);
  flushOutputs();
  // Nothing may reach the handheld any more: the process ends here, and the
  // system closes the port.
  std::_Exit(kInterruptedExitCode);
}

int FlashRun::end(RunResult result, int exitCode, const std::string& message) {
  record_.setFlashSize(image_.flashMB.value_or(0), flashSizeSource_);
  record_.finish(result, exitCode, message);
  if (args_.json) commandReport().merge(record_.toJson());
  if (!args_.logPath.empty() && !appendToFile(args_.logPath, record_.logEntry())) {
    fmt::print(stderr, "vkflash: cannot write the log '{}'\n", printable(args_.logPath));
  }
  return exitCode;
}

}  // namespace vk::cli
