// `vkflash flash` with a remote API named: before anything is switched or
// erased, the handheld's device data is read over the remote API and the
// image checked against it (the flash size unless --flash-mb gives one,
// the model and the language); the question is asked; then the handheld is
// switched to its bootloader and the run goes on to the link. When its
// system does not answer, the run goes on to the link as without one.
#include <fmt/format.h>

#include "cli/command_report.h"
#include "cli/confirmation.h"
#include "cli/exit_codes.h"
#include "cli/flash_run.h"
#include "cli/handheld_libraries.h"
#include "cli/remote_reasons.h"
#include "flash/rom_image.h"
#include "operations/printable.h"
#include "session/session_constants.h"

namespace vk::cli {
namespace {

constexpr const char* kFromSystem = "device-info";

struct NeededLibrary {
  const char* name;
  ErrorPage page;  // as device-info and to-bootloader report it missing
};

constexpr NeededLibrary kNeededLibraries[] = {
    {session::kDeviceDataLibrary, ErrorPage::invalidModel},
    {session::kJumpCodeLibrary, ErrorPage::noLink},
};

std::string systemName(const DeviceIdentity& device) {
  return fmt::format("{} ({} {}, {} MB flash)", printable(device.modelId),
                     printable(device.languageCode), printable(device.romVersion),
                     static_cast<unsigned>(device.flashSizeMB));
}

}  // namespace

std::optional<int> FlashRun::throughSystem() {
  if (!remoteApiNamed(args_.session)) return std::nullopt;
  system_ = std::make_unique<CliSession>(args_.session, systemUi_, state_);
  for (const NeededLibrary& library : kNeededLibraries) {
    std::string missing = missingLibrarySentence(state_.workDirectory, library.name);
    if (missing.empty()) continue;
    ui_.failSaying(library.page, missing);
    return end(RunResult::refused, ui_.exitCode(), ui_.message());
  }
  record_.beginPhase("system");
  display_.stage("reaching the handheld's system over the remote API");
  if (!system_->connect()) {
    systemMissed_ = true;
    if (!args_.quiet) {
      fmt::print(stderr,
                 "vkflash: {}; looking for a handheld that waits in its bootloader (its flash "
                 "size is then not checked)\n",
                 noConnectionSentence(args_.session));
    }
    return std::nullopt;
  }
  inSystem_ = true;
  std::string unread = readDeviceDataSaying(*system_, systemUi_, state_);
  if (!unread.empty()) {
    ui_.failSaying(ErrorPage::invalidModel, unread);
    return endInSystem(RunResult::refused, ui_.exitCode(), ui_.message());
  }
  display_.stage("handheld's system: " + systemName(state_.device));
  if (std::optional<int> code = checkAgainstSystem()) return code;
  if (args_.dryRun) {
    display_.stage(fmt::format(
        "dry run: model, language and checksum match, and the image fits the {} MB flash ({}); "
        "stopping before the switch to the bootloader",
        *image_.flashMB, flashSizeSource_));
    return endInSystem(RunResult::dryRun, kSuccessExitCode, "");
  }
  record_.beginPhase("confirm");
  if (!args_.yes && !askYesNo(systemQuestion())) {
    commandReport().failure("nothing written");
    return endInSystem(RunResult::declined, kDeclinedExitCode, "nothing written");
  }
  asked_ = true;
  record_.beginPhase("switch");
  display_.stage("switching the handheld to its bootloader (AC power, WriteArea)");
  if (int code = switchToBootloader(system_->session(), systemUi_)) {
    inSystem_ = false;
    return end(RunResult::refused, code, commandReport().failureText());
  }
  inSystem_ = false;
  switched_ = true;
  return std::nullopt;
}

// The size rule with the size its system reports (unless --flash-mb gave
// one), then the model and the language.
std::optional<int> FlashRun::checkAgainstSystem() {
  unsigned reported = state_.device.flashSizeMB;
  if (image_.flashMB && *image_.flashMB != reported && !args_.quiet) {
    fmt::print(stderr, "vkflash: --flash-mb {} is used; the handheld's system reports {} MB\n",
               *image_.flashMB, reported);
  }
  if (!image_.flashMB) {
    image_.flashMB = reported;
    image_.fits = imageFitsFlash(image_.sizeBytes, reported);
    flashSizeSource_ = kFromSystem;
  }
  Verdict verdict = judge(image_);
  if (!verdict.valid()) {
    std::string message = fmt::format(
        "{} ({}); nothing was changed: the handheld still runs its system", verdict.message,
        flashSizeSource_ == kFromSystem ? "the size its system reports" : "--flash-mb");
    int code = exitCodeOf(verdict.error);
    commandReport().error(code, message);
    return endInSystem(RunResult::refused, code, message);
  }
  if (!checkImageAgainstDevice(state_, state_.device, ui_)) {
    return endInSystem(RunResult::refused, ui_.exitCode(), ui_.message());
  }
  return std::nullopt;
}

// The run ends with the handheld in its system: the connection is closed.
std::optional<int> FlashRun::endInSystem(RunResult result, int exitCode,
                                         const std::string& message) {
  system_->session().closeConnection();
  return end(result, exitCode, message);
}

std::string FlashRun::systemQuestion() const {
  return fmt::format("Switch the {} to its bootloader and write {}?", systemName(state_.device),
                     printable(image_.path) + " (" + printable(image_.header.languageCode) + " " +
                         printable(image_.header.versionText) + ")");
}

// No bootloader answered: after the switch, or when the system did not
// answer either, the sentence says which.
std::string FlashRun::linkFailure() const {
  std::string reasons = watch_.portReasons();
  if (reasons.empty()) reasons = "tried " + portList(options_);
  if (switched_) return noBootloaderAfterSwitchSentence(options_);
  return noConnectionSentence(args_.session) + "; no bootloader answered either: " + reasons;
}

}  // namespace vk::cli
