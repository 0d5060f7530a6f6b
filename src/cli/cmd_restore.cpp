// vkflash restore BACKUP: writes a backup back. The record and the data are
// checked before anything is sent, the handheld's model against the
// backup's; each range is erased and written with the download's erase and
// block protocol (the identity block as one 0x4000-byte block, as the patch
// tool writes it), then read back and compared with the backup.
#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/confirmation.h"
#include "cli/interrupt_watch.h"
#include "cli/interrupts.h"
#include "cli/read_front.h"
#include "cli/terminal.h"
#include "flash/chunk_sinks.h"
#include "operations/backup_sidecar.h"
#include "operations/backup_taking.h"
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

constexpr const char* kBlockNotWritten = "a block was not written";

int refuse(int code, const std::string& message) {
  fmt::print(stderr, "vkflash: error {}: {}\n", code, message);
  return code;
}

// Only what a backup holds may be written back: the identity block, and
// ranges from the erase start on. The bootloader's own area below them is
// never touched, whatever a record says.
std::string writableProblem(const BackupRange& range) {
  bool identityBlock =
      range.address == kIdentityBlockAddress && range.length == kIdentityBlockBytes;
  if (identityBlock || range.address >= kEraseStartAddress) return {};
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

// One range: erase, blocks from the backup file, read-back.
std::string restoreRange(ReadFront& session, const std::string& path, uint64_t offset,
                         const BackupRange& range) {
  FlashEngine& engine = session.engine();
  session.display().stage(fmt::format("writing {}..{}", hexAddress(range.address),
                                      hexAddress(uint64_t{range.address} + range.length)));
  if (!engine.eraseRange(range.address, range.length)) return "the erase was not answered";
  std::ifstream in(path, std::ios::binary);
  session.display().restart(range.length);
  bool written = engine.writeRange(range.address, range.length,
                                   [&](uint32_t at, uint8_t* out, uint32_t count) {
                                     in.seekg(static_cast<std::streamoff>(offset + at));
                                     in.read(reinterpret_cast<char*>(out), count);
                                     return static_cast<bool>(in);
                                   });
  session.display().finish();
  if (!written) return kBlockNotWritten;
  CompareSink sink(path, offset, range.address);
  FlashReader reader(session.source(), sink);
  ReadResult read = readShowingProgress(reader, session.display(), {range.address, range.length});
  if (sink.firstDifference()) {
    return fmt::format("the flash differs from the backup at {}",
                       hexAddress(*sink.firstDifference()));
  }
  if (!read.complete) {
    return "the read-back did not complete: " +
           FlashReadSession::failureText(read, {range.address, range.length});
  }
  return {};
}

struct RestoreEnd {
  std::string problem;
  bool interrupted = false;
};

// A Ctrl-C lets the block in flight finish; the run then stops before the
// next block or the next range's erase, never between an erase and its
// first block.
RestoreEnd restoreAll(ReadFront& session, const RestoreArgs& args, const BackupSidecar& sidecar) {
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
  uint64_t offset = 0;
  for (const BackupRange& range : sidecar.ranges) {
    if (engine.stopBetweenBlocksRequested()) return {{}, true};
    std::string problem = restoreRange(session, args.backup, offset, range);
    if (problem == kBlockNotWritten && engine.stopBetweenBlocksRequested()) return {{}, true};
    if (!problem.empty()) return {problem, false};
    offset += range.length;
  }
  return {};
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
  int code = kSuccessExitCode;
  std::optional<BackupSidecar> sidecar = checkedBackup(args, &code);
  if (!sidecar) return code;
  ReadFront session(args.link, args.output);
  if (int failed = session.open()) return failed;
  if (session.device().modelId != sidecar->identity.modelId) {
    std::string of =
        sidecar->identity.modelId.empty()
            ? std::string(
                  "the backup records no model (its handheld's identity "
                  "record was unreadable)")
            : fmt::format("the backup is of a \"{}\"", printable(sidecar->identity.modelId));
    session.ui().fail(
        ErrorPage::incompatibleImage,
        fmt::format("{}, the handheld is a \"{}\"", of, printable(session.device().modelId)));
    return session.ui().exitCode();
  }
  if (!confirmed(args, session, *sidecar)) return kDeclinedExitCode;
  RestoreEnd end = restoreAll(session, args, *sidecar);
  nlohmann::json out = {{"backup", printable(args.backup)},
                        {"restored", end.problem.empty() && !end.interrupted}};
  if (end.interrupted) {
    out["error"] =
        "interrupted: the flash holds only part of the backup; the handheld waits in its "
        "bootloader, and `vkflash restore` will write the backup again";
    fmt::print(stderr, "vkflash: {}\n", out["error"].get<std::string>());
    code = kInterruptedExitCode;
  } else if (end.problem.empty()) {
    session.display().stage("restored; the handheld waits in its bootloader: restart it");
  } else {
    out["error"] = end.problem;
    session.ui().fail(ErrorPage::updateFailed,
                      end.problem + "; the handheld waits in its bootloader");
    code = session.ui().exitCode();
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
