// vkflash restore BACKUP: writes a backup back (operations/backup_restore.h)
// after asking, under Ctrl-C handling, and says how it ended.
#include <fmt/format.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/confirmation.h"
#include "cli/interrupt_watch.h"
#include "cli/interrupts.h"
#include "cli/read_front.h"
#include "cli/terminal.h"
#include "operations/backup_restore.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

struct RestoreArgs {
  LinkArgs link;
  ReadOutput output;
  std::string backup;
  int flashMB = -1;
  bool yes = false;
};

int refuse(int code, const std::string& message) {
  fmt::print(stderr, "vkflash: error {}: {}\n", code, message);
  return code;
}

// Ctrl-C: the first lets the block in flight finish and stops before the
// next, the second aborts at once.
RestoreResult restoreUnderInterrupts(ReadFront& session, const RestoreArgs& args,
                                     const BackupSidecar& sidecar) {
  FlashEngine& engine = session.engine();
  session.watch().onDownloadFailed([&session] { session.state().stopRequested = true; });
  countInterrupts();
  InterruptWatch watch(
      session.display(),
      [&session, &engine] {
        engine.requestStopBetweenBlocks();
        session.display().stage("stopping after the block in flight (Ctrl-C again aborts at once)");
      },
      [] {
        std::fflush(nullptr);
        std::_Exit(kInterruptedExitCode);
      });
  return restoreBackup(engine, session.source(), session.display(), args.backup, sidecar);
}

bool confirmed(const RestoreArgs& args, ReadFront& session, const BackupSidecar& sidecar) {
  if (args.yes) return true;
  if (!isTerminal(stdin)) {
    fmt::print(stderr,
               "vkflash: nothing written: no terminal to ask on; --yes writes without "
               "asking\n");
    return false;
  }
  return askYesNo(fmt::format("Write the backup of {} (taken {}) to the {} on {}?",
                              printable(sidecar.identity.modelId), printable(sidecar.date),
                              printable(session.device().modelId), printable(session.port())));
}

int runRestore(const RestoreArgs& args) {
  CheckedBackup backup = checkBackupForRestore(args.backup, args.flashMB);
  if (!backup.sidecar) {
    return refuse(kBadBackupExitCode, "the backup cannot be used: " + backup.problem);
  }
  const BackupSidecar& sidecar = *backup.sidecar;
  ReadFront session(args.link, args.output);
  if (int failed = session.open()) return failed;
  std::string mismatch = modelMismatch(sidecar, session.device());
  if (!mismatch.empty()) {
    session.ui().fail(ErrorPage::incompatibleImage, mismatch);
    return session.ui().exitCode();
  }
  if (!confirmed(args, session, sidecar)) return kDeclinedExitCode;
  RestoreResult end = restoreUnderInterrupts(session, args, sidecar);
  nlohmann::json out = {{"backup", printable(args.backup)},
                        {"restored", end.outcome == RestoreOutcome::restored}};
  int code = kSuccessExitCode;
  switch (end.outcome) {
    case RestoreOutcome::interrupted:
      out["error"] =
          "interrupted: the flash holds only part of the backup; the handheld waits in its "
          "bootloader, and `vkflash restore` will write the backup again";
      fmt::print(stderr, "vkflash: {}\n", out["error"].get<std::string>());
      code = kInterruptedExitCode;
      break;
    case RestoreOutcome::restored:
      session.display().stage("restored; the handheld waits in its bootloader: restart it");
      break;
    case RestoreOutcome::failed:
      out["error"] = end.problem;
      session.ui().fail(ErrorPage::updateFailed,
                        end.problem + "; the handheld waits in its bootloader");
      code = session.ui().exitCode();
      break;
  }
  if (args.output.json) fmt::print("{}\n", jsonText(out));
  return code;
}

}  // namespace

void addRestoreCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<RestoreArgs>();
  CLI::App* cmd = app.add_subcommand(
      "restore", "Write a backup back after checking its record and the handheld's model");
  cmd->add_option("BACKUP", args->backup, "The backup file (its record is BACKUP.json)")
      ->required()
      ->check(kNotEmpty);
  cmd->add_flag("-y,--yes", args->yes, "Do not ask before writing");
  addLinkOptions(cmd, args->link);
  addFlashSizeOption(cmd, args->flashMB);
  addReadOutputOptions(cmd, args->output);
  cmd->callback([args, &exitCode] { exitCode = runRestore(*args); });
}

}  // namespace vk::cli
