// vkflash restore BACKUP: writes a backup back (operations/backup_restore.h)
// after checking that it is this handheld's (operations/unit_check.h) and
// asking, under interrupt handling, and says how it ended.
#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/confirmation.h"
#include "cli/interrupt_watch.h"
#include "cli/interrupts.h"
#include "cli/read_front.h"
#include "cli/terminal.h"
#include "operations/backup_restore.h"
#include "operations/backup_taking.h"
#include "operations/printable.h"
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
  std::string logPath;
};

int refuse(int code, const std::string& message) {
  commandReport().error(code, message);
  return code;
}

// The display, with the write section held against interrupts: between an
// erase and its first block (the identity block: its read-back) a second
// Ctrl-C is answered with why the run waits.
class RestoreDisplay : public ReadObserver {
 public:
  explicit RestoreDisplay(ProgressDisplay& display) : display_(display) {}
  void stage(std::string_view text) override { display_.stage(text); }
  void readBegins(uint64_t total) override { display_.readBegins(total); }
  void readAdvances(uint64_t done, uint64_t total) override { display_.readAdvances(done, total); }
  void readEnds(bool complete) override { display_.readEnds(complete); }
  void writeBegins(uint64_t total) override { display_.writeBegins(total); }
  void writeEnds() override { display_.writeEnds(); }
  void writeSection(bool entering) override {
    std::lock_guard<std::mutex> lock(mutex_);
    inSection_ = entering;
    holdConsoleClose(entering);
  }
  // Ends the program at once outside a write section (holding the lock, so
  // no erase starts meanwhile); else says why it waits.
  void secondInterrupt() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inSection_) {
      display_.stage(
          "waiting: an erased range is being written; ending now would leave it blank. The "
          "restore stops by itself once its first block is written");
      return;
    }
    commandReport().failure(
        "aborted: the handheld may be in the middle of a block; restart it (power cycle) "
        "before the next try");
    commandReport().finish(kInterruptedExitCode);
    flushOutputs();
    std::_Exit(kInterruptedExitCode);
  }

 private:
  ProgressDisplay& display_;
  std::mutex mutex_;
  bool inSection_ = false;
};

// The first interrupt lets the block in flight finish and stops before the
// next; the second aborts at once, except in a write section.
RestoreResult restoreUnderInterrupts(ReadFront& session, const RestoreArgs& args,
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
  return restoreBackup(engine, session.source(), display, args.backup, sidecar);
}

// Refuses another unit's backup unless --other-unit, and one whose unit
// cannot be checked unless --other-unit or a "yes" on the terminal.
bool unitAccepted(const UnitCheck& check, const RestoreArgs& args, ReadFront& session, int* code) {
  if (check.match == FingerprintMatch::same || args.otherUnit) return true;
  if (check.match == FingerprintMatch::other) {
    session.ui().failSaying(ErrorPage::incompatibleImage,
                            check.why + "; nothing written; --other-unit writes it all the same");
    *code = session.ui().exitCode();
    return false;
  }
  std::string question = check.why + ": the backup cannot be checked against this handheld.";
  if (isTerminal(stdin) && askYesNo(question + " Write it all the same?")) return true;
  commandReport().failure(
      fmt::format("nothing written: {} --other-unit writes it without asking", question));
  *code = kDeclinedExitCode;
  return false;
}

// Two known models that differ are never written, whatever the fingerprint.
bool modelAccepted(ReadFront& session, const BackupSidecar& sidecar, int* code) {
  const DeviceIdentity& device = session.device();
  if (device.modelId.empty() || sidecar.identity.modelId.empty()) return true;
  std::string mismatch = modelMismatch(sidecar, device);
  if (mismatch.empty()) return true;
  session.ui().failSaying(ErrorPage::incompatibleImage,
                          "the backup is of another model: " + mismatch + "; nothing written");
  *code = session.ui().exitCode();
  return false;
}

// Without --yes the question needs a terminal: refused before the link
// opens, as flash refuses.
bool canAsk(const RestoreArgs& args) {
  if (args.yes || isTerminal(stdin)) return true;
  commandReport().failure("nothing written: no terminal to ask on; --yes writes without asking");
  return false;
}

bool confirmed(const RestoreArgs& args, ReadFront& session, const BackupSidecar& sidecar) {
  if (args.yes) return true;
  std::string handheld =
      session.device().modelId.empty() ? "handheld" : printable(session.device().modelId);
  return askYesNo(fmt::format("Write the backup of {} (taken {}) to the {} on {}?",
                              printable(sidecar.identity.modelId), printable(sidecar.date),
                              handheld, printable(session.port())));
}

// A failure in the identity block names the command that writes it back.
std::string failureText(const RestoreResult& end, const RestoreArgs& args,
                        const std::string& port) {
  std::string text = end.problem;
  if (end.range.address == kIdentityBlockAddress) {
    text += fmt::format(
        "; the identity block may be blank or wrong: write the backup back with: vkflash "
        "restore --yes \"{}\" --port {}",
        printable(args.backup), printable(port));
  }
  return text + "; the handheld waits in its bootloader";
}

int report(const RestoreResult& end, const RestoreArgs& args, ReadFront& session) {
  nlohmann::json out = {{"backup", jsonPath(args.backup)},
                        {"restored", end.outcome == RestoreOutcome::restored}};
  int code = kSuccessExitCode;
  switch (end.outcome) {
    case RestoreOutcome::restored:
      session.display().stage("restored; the handheld waits in its bootloader: restart it");
      break;
    case RestoreOutcome::interrupted:
      commandReport().failure(
          "interrupted: the flash holds only part of the backup; the handheld waits in its "
          "bootloader, and `vkflash restore` will write the backup again");
      code = kInterruptedExitCode;
      break;
    case RestoreOutcome::backupChanged:
      code = refuse(
          kBadBackupExitCode,
          fmt::format("the backup changed after it was checked: {}; {} was not erased, and the "
                      "ranges before it are written",
                      end.problem, rangeText(end.range.address, end.range.end())));
      break;
    case RestoreOutcome::failed:
      session.ui().fail(ErrorPage::updateFailed, failureText(end, args, session.port()));
      code = session.ui().exitCode();
      break;
  }
  commandReport().merge(out);
  return code;
}

int runRestore(const RestoreArgs& args) {
  if (!commandReport().logTo(args.logPath)) return kFileExitCode;
  commandReport().set("backup", jsonPath(args.backup));
  CheckedBackup backup = checkBackupForRestore(args.backup, args.flashMB);
  if (!backup.sidecar) {
    return refuse(kBadBackupExitCode, "the backup cannot be used: " + backup.problem);
  }
  const BackupSidecar& sidecar = *backup.sidecar;
  if (!canAsk(args)) return kDeclinedExitCode;
  ReadFront session(args.link, args.output);
  // A handheld whose identity record cannot be read is the one a backup is
  // for: its fingerprint decides.
  if (int failed = session.open(IdentityNeed::optional)) return failed;
  int code = kSuccessExitCode;
  if (!modelAccepted(session, sidecar, &code)) return code;
  UnitCheck check = checkUnit(session.source(), sidecar);
  if (check.match == FingerprintMatch::same) {
    session.display().stage("the backup is this handheld's (its fingerprint matches)");
  }
  if (!unitAccepted(check, args, session, &code)) return code;
  if (!confirmed(args, session, sidecar)) return kDeclinedExitCode;
  return report(restoreUnderInterrupts(session, args, sidecar), args, session);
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
  addLogOption(cmd, args->logPath);
  cmd->callback([args, &exitCode] { exitCode = runRestore(*args); });
}

}  // namespace vk::cli
