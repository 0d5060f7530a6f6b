// vkflash restore BACKUP: writes a backup back. The record and the data are
// checked before anything is sent; the handheld's identity block is read and
// its fingerprint compared with the backup's (its model where both are
// known); the writing itself is operations/restore.*.
#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/confirmation.h"
#include "cli/interrupt_watch.h"
#include "cli/interrupts.h"
#include "cli/printable.h"
#include "cli/terminal.h"
#include "operations/backup_sidecar.h"
#include "operations/backup_taking.h"
#include "operations/flash_read_session.h"
#include "operations/restore.h"
#include "operations/unit_check.h"

namespace vk::cli {
namespace {

struct RestoreArgs {
  LinkArgs link;
  ReadOutput output;
  std::string backup;
  int flashMB = -1;
  bool yes = false;
  bool otherUnit = false;
};

int refuse(int code, const std::string& message) {
  fmt::print(stderr, "vkflash: error {}: {}\n", code, message);
  return code;
}

// Only what a backup holds may be written back: the identity block, and
// ranges from the erase start on. The bootloader's own area below them is
// never touched, whatever a record says.
std::string writableProblem(const BackupRange& range) {
  if (isIdentityRange(range) || range.address >= kEraseStartAddress) return {};
  return fmt::format("{}+{} would write below {} outside the identity block",
                     hexAddress(range.address), hexAddress(range.length),
                     hexAddress(kEraseStartAddress));
}

// The record, its data and the flash size: all before the link.
std::optional<BackupSidecar> checkedBackup(const RestoreArgs& args, int* code) {
  std::string problem;
  std::optional<BackupSidecar> sidecar = loadSidecar(args.backup, &problem);
  if (sidecar) problem = checkBackupData(args.backup, *sidecar);
  for (size_t i = 0; sidecar && problem.empty() && i < sidecar->ranges.size(); ++i) {
    const BackupRange& range = sidecar->ranges[i];
    problem = rangeProblem({range.address, range.length}, args.flashMB);
    if (problem.empty()) problem = writableProblem(range);
  }
  if (problem.empty()) return sidecar;
  *code = refuse(kBadBackupExitCode, "the backup cannot be used: " + problem);
  return {};
}

// The progress on the display; the write section held against interrupts:
// between an erase and the end of its first block (the identity block: its
// read-back) a second Ctrl-C is answered with why the run waits.
class RestoreDisplay : public RestoreObserver {
 public:
  explicit RestoreDisplay(ProgressDisplay& display) : display_(display) {}
  void stage(const std::string& text) override { display_.stage(text); }
  void bytesStart(uint64_t total) override { display_.restart(total); }
  void bytes(uint64_t done, uint64_t total) override { display_.bytesSent(done, total); }
  void bytesEnd() override { display_.finish(); }
  void writeSection(bool entering) override {
    std::lock_guard<std::mutex> lock(mutex_);
    inSection_ = entering;
    holdConsoleClose(entering);
  }
  // The second interrupt: ends the program at once outside a write section
  // (holding the lock, so no erase starts meanwhile), else says why it waits.
  void secondInterrupt() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inSection_) {
      display_.stage(
          "waiting: an erased range is being written; ending now would leave it blank. The "
          "restore stops by itself once its first block is written");
      return;
    }
    std::fflush(nullptr);
    std::_Exit(kInterruptedExitCode);
  }

 private:
  ProgressDisplay& display_;
  std::mutex mutex_;
  bool inSection_ = false;
};

RestoreOutcome restoreUnderInterrupts(FlashReadSession& session, const RestoreArgs& args,
                                      const BackupSidecar& sidecar) {
  FlashEngine& engine = session.engine();
  session.watch().onDownloadFailed([&session] { session.state().stopRequested = true; });
  RestoreDisplay display(session.display());
  countInterrupts();
  InterruptWatch watch(
      session.display(),
      [&session, &engine] {
        engine.requestStopBetweenBlocks();
        session.display().stage("stopping after the block in flight (Ctrl-C again aborts at once)");
      },
      [&display] { display.secondInterrupt(); });
  return restoreBackup(engine, session.source(), args.backup, sidecar, display);
}

std::string rangeText(const FlashRange& range) {
  return fmt::format("{}..{}", hexAddress(range.address), hexAddress(range.end()));
}

// The failure's text; for the identity block with the command that writes
// the backup back.
std::string failureText(const RestoreOutcome& end, const RestoreArgs& args,
                        const std::string& port) {
  std::string text;
  switch (end.status) {
    case RestoreStatus::eraseFailed:
      text = "the erase of " + rangeText(end.range) + " was not answered";
      break;
    case RestoreStatus::writeFailed:
      text = "a block of " + rangeText(end.range) + " was not written";
      break;
    case RestoreStatus::readBackDiffers:
      text = fmt::format("the flash differs from the backup at {}", hexAddress(end.at));
      if (end.identityWrites > 1) text += fmt::format(" after {} writes", end.identityWrites);
      break;
    case RestoreStatus::readBackFailed:
      text = "the read-back did not complete: " + end.detail;
      break;
    default:
      break;
  }
  if (end.range.address == kIdentityBlockAddress) {
    text += fmt::format(
        "; the identity block may be blank or wrong: write the backup back with: vkflash "
        "restore --yes \"{}\" --port {}",
        printable(args.backup), printable(port));
  }
  return text + "; the handheld waits in its bootloader";
}

// Refuses another unit's backup unless --other-unit, and one whose unit
// cannot be checked unless --other-unit or a "yes" on the terminal.
bool unitAccepted(const UnitCheck& check, const RestoreArgs& args, FlashReadSession& session,
                  int* code) {
  if (check.match == FingerprintMatch::same || args.otherUnit) return true;
  if (check.match == FingerprintMatch::other) {
    session.ui().fail(ErrorPage::incompatibleImage,
                      check.why + "; --other-unit writes it all the same");
    *code = session.ui().exitCode();
    return false;
  }
  std::string question = check.why + ": the backup cannot be checked against this handheld.";
  if (isTerminal(stdin) && askYesNo(question + " Write it all the same?")) return true;
  fmt::print(stderr, "vkflash: nothing written: {} --other-unit writes it without asking\n",
             question);
  *code = kDeclinedExitCode;
  return false;
}

// Two known models that differ are never written, whatever the fingerprint.
bool modelAccepted(FlashReadSession& session, const BackupSidecar& sidecar, int* code) {
  const std::string& handheld = session.device().modelId;
  const std::string& backup = sidecar.identity.modelId;
  if (handheld.empty() || backup.empty() || handheld == backup) return true;
  session.ui().fail(ErrorPage::incompatibleImage,
                    fmt::format("the backup is of a \"{}\", the handheld is a \"{}\"",
                                printable(backup), printable(handheld)));
  *code = session.ui().exitCode();
  return false;
}

bool confirmed(const RestoreArgs& args, FlashReadSession& session, const BackupSidecar& sidecar) {
  if (args.yes) return true;
  if (!isTerminal(stdin)) {
    fmt::print(stderr,
               "vkflash: nothing written: no terminal to ask on; --yes writes without "
               "asking\n");
    return false;
  }
  std::string handheld =
      session.device().modelId.empty() ? "handheld" : printable(session.device().modelId);
  return askYesNo(fmt::format("Write the backup of {} (taken {}) to the {} on {}?",
                              printable(sidecar.identity.modelId), printable(sidecar.date),
                              handheld, printable(session.port())));
}

int report(const RestoreOutcome& end, const RestoreArgs& args, FlashReadSession& session) {
  nlohmann::json out = {{"backup", printable(args.backup)},
                        {"restored", end.status == RestoreStatus::restored}};
  int code = kSuccessExitCode;
  if (end.status == RestoreStatus::restored) {
    session.display().stage("restored; the handheld waits in its bootloader: restart it");
  } else if (end.status == RestoreStatus::interrupted) {
    out["error"] =
        "interrupted: the flash holds only part of the backup; the handheld waits in its "
        "bootloader, and `vkflash restore` will write the backup again";
    fmt::print(stderr, "vkflash: {}\n", out["error"].get<std::string>());
    code = kInterruptedExitCode;
  } else if (end.status == RestoreStatus::backupChanged) {
    out["error"] = fmt::format(
        "the backup changed after it was checked: {}; {} was not erased, and the ranges "
        "before it are written",
        end.detail, rangeText(end.range));
    code = refuse(kBadBackupExitCode, out["error"].get<std::string>());
  } else {
    out["error"] = failureText(end, args, session.port());
    session.ui().fail(ErrorPage::updateFailed, out["error"].get<std::string>());
    code = session.ui().exitCode();
  }
  if (args.output.json) fmt::print("{}\n", jsonText(out));
  return code;
}

int runRestore(const RestoreArgs& args) {
  int code = kSuccessExitCode;
  std::optional<BackupSidecar> sidecar = checkedBackup(args, &code);
  if (!sidecar) return code;
  FlashReadSession session(args.link, args.output);
  // A handheld whose identity record cannot be read is the one a backup
  // is for: its fingerprint decides.
  if (int failed = session.open(IdentityNeed::optional)) return failed;
  if (!modelAccepted(session, *sidecar, &code)) return code;
  UnitCheck check = checkUnit(session.source(), *sidecar);
  if (check.match == FingerprintMatch::same) {
    session.display().stage("the backup is this handheld's (its fingerprint matches)");
  }
  if (!unitAccepted(check, args, session, &code)) return code;
  if (!confirmed(args, session, *sidecar)) return kDeclinedExitCode;
  return report(restoreUnderInterrupts(session, args, *sidecar), args, session);
}

}  // namespace

void addRestoreCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<RestoreArgs>();
  CLI::App* cmd = app.add_subcommand(
      "restore", "Write a backup back after checking its record and that it is this handheld's");
  cmd->add_option("BACKUP", args->backup, "The backup file (its record is BACKUP.json)")
      ->required()
      ->check(kNotEmpty);
  cmd->add_flag("-y,--yes", args->yes, "Do not ask before writing");
  cmd->add_flag("--other-unit", args->otherUnit,
                "Write a backup of another unit, or one whose unit cannot be checked");
  addLinkOptions(cmd, args->link);
  addFlashSizeOption(cmd, args->flashMB);
  addReadOutputOptions(cmd, args->output);
  cmd->callback([args, &exitCode] { exitCode = runRestore(*args); });
}

}  // namespace vk::cli
