// vkflash backup OUT: the identity block and the range a flash would erase,
// into OUT, with its record OUT.json (ranges, SHA-256 of each, identity,
// date) so the backup can be checked before it is written back.
#include <fmt/format.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/read_front.h"
#include "operations/backup_taking.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

struct BackupArgs {
  LinkArgs link;
  ReadOutput output;
  std::string outPath;
  std::string image;
  int flashMB = -1;
  bool force = false;
};

nlohmann::json backupJson(const BackupResult& backup, const std::string& outPath) {
  nlohmann::json ranges = nlohmann::json::array();
  for (const BackupRange& range : backup.sidecar.ranges) {
    ranges.push_back({{"address", hexAddress(range.address)},
                      {"length", hexAddress(range.length)},
                      {"sha256", range.sha256}});
  }
  return {{"file", jsonPath(outPath)},
          {"record", jsonPath(sidecarPathFor(outPath))},
          {"complete", backup.complete},
          {"ranges", ranges}};
}

int reportBackup(const BackupResult& backup, const BackupArgs& args, bool interrupted) {
  nlohmann::json out = backupJson(backup, args.outPath);
  int code = kSuccessExitCode;
  // A stop asked before a range's first chunk ends its read with no attempt.
  interrupted = interrupted || backup.read.lastOutcome == ChunkOutcome::stopped;
  if (!backup.complete && interrupted) {
    code = kInterruptedExitCode;
    commandReport().failure(
        fmt::format("interrupted: no backup written; {} is as it was", printable(args.outPath)));
  } else if (!backup.complete) {
    std::string why = backup.error.empty()
                          ? FlashReadSession::failureText(backup.read, backup.failed)
                          : backup.error;
    code = backup.error.empty() ? kReadFailedExitCode : kFileExitCode;
    commandReport().error(code, "the backup is not complete: " + why);
  }
  if (args.output.json) commandReport().merge(out);
  return code;
}

std::optional<std::vector<FlashRange>> plannedRanges(const BackupArgs& args) {
  uint64_t imageBytes = 0;
  if (!args.image.empty()) {
    std::error_code error;
    imageBytes = std::filesystem::file_size(args.image, error);
    if (error) {
      commandReport().failure(fmt::format("cannot read the image {}", printable(args.image)));
      return {};
    }
  }
  std::vector<FlashRange> ranges = backupRanges(imageBytes, args.flashMB);
  if (ranges.empty()) {
    commandReport().failure(
        "give the image to be written (--image) or the flash size (--flash-mb), so the backup "
        "knows the range to read");
    return {};
  }
  std::string problem = rangeProblem(ranges.back(), args.flashMB);
  if (!problem.empty()) {
    commandReport().failure(problem);
    return {};
  }
  return ranges;
}

int runBackup(const BackupArgs& args) {
  std::optional<std::vector<FlashRange>> ranges = plannedRanges(args);
  if (!ranges) return kUsageExitCode;
  std::string problem = prepareBackupFiles(args.outPath, args.force);
  if (!problem.empty()) {
    commandReport().failure(problem);
    return kFileExitCode;
  }
  PartialBackupCleanup cleanup(args.outPath);
  ReadFront session(args.link, args.output);
  session.onAbort([&args] { discardPartialBackup(args.outPath); });
  if (int code = session.open(IdentityNeed::optional)) return code;
  BackupResult backup;
  session.underInterrupts([&] {
    backup = takeBackup(session.source(), session.display(), session.device(), *ranges,
                        args.outPath, &session.reading());
  });
  if (backup.complete) {
    session.display().stage(fmt::format("backup in {} and {}", printable(args.outPath),
                                        printable(sidecarPathFor(args.outPath))));
  }
  return reportBackup(backup, args, session.interrupted());
}

}  // namespace

void addBackupCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<BackupArgs>();
  CLI::App* cmd = app.add_subcommand(
      "backup", "Back up the identity block and the range a flash erases, with a checkable record");
  cmd->add_option("OUT", args->outPath, "The backup file (its record goes to OUT.json)")
      ->required()
      ->check(kNotEmpty);
  cmd->add_option("--image", args->image,
                  "The image to be written next: the backup covers the range it erases")
      ->type_name("IMAGE")
      ->check(kNotEmpty);
  cmd->add_flag("--force", args->force, "Replace an existing OUT and OUT.json");
  addLinkOptions(cmd, args->link);
  addFlashSizeOption(cmd, args->flashMB);
  addReadOutputOptions(cmd, args->output);
  cmd->callback([args, &exitCode] { exitCode = runBackup(*args); });
}

}  // namespace vk::cli
