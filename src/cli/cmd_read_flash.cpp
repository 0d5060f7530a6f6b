// vkflash read-flash ADDR LEN OUT: any range of the handheld's flash into a
// file, chunk by chunk; an interrupted or failed read keeps what arrived
// whole, and --resume goes on from there.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/read_front.h"
#include "flash/chunk_sinks.h"
#include "operations/flash_range.h"
#include "operations/printable.h"
#include "operations/read_target.h"

namespace vk::cli {
namespace {

// The addresses stay strings until runReadFlash parses them; flashMB keeps the value given by
// addFlashSizeOption and goes to rangeProblem.
struct ReadFlashArgs {
  LinkArgs link;
  ReadOutput output;
  std::string address;
  std::string length;
  std::string outPath;
  int flashMB = -1;
  bool resume = false;
};

// Address and length are both shown with hexAddress, so a length of 16384 appears in hex.
nlohmann::json readJson(const ReadFront& session, const FlashRange& range, const ReadResult& result,
                        const std::string& outPath) {
  return {{"port", jsonPath(session.port())},
          {"link", session.linkName()},
          {"modelId", printable(session.device().modelId)},
          {"address", hexAddress(range.address)},
          {"length", hexAddress(range.length)},
          {"file", jsonPath(outPath)},
          {"goodBytes", result.goodBytes},
          {"complete", result.complete},
          {"retriedChunks", result.retriedChunks},
          {"seconds", result.seconds}};
}

// There are three endings: complete is success, a stop by interrupt is kInterruptedExitCode, and
// anything else is kReadFailedExitCode. The JSON record is merged in all three.
int finishRead(ReadFront& session, const ReadFlashArgs& args, const FlashRange& range,
               const ReadResult& result) {
  int code = kSuccessExitCode;
  nlohmann::json out = readJson(session, range, result, args.outPath);
  if (result.complete) {
    // Only a complete read calls completeReadTarget; partial files are left for --resume.
    completeReadTarget(args.outPath);
    session.display().stage(fmt::format("read {} bytes from {} into {}", range.length,
                                        rangeText(range.address, range.end()),
                                        printable(args.outPath)));
  } else if (session.interrupted()) {
    code = kInterruptedExitCode;
    commandReport().failure(fmt::format("interrupted: {} of {} bytes read; --resume goes on",
                                        result.goodBytes, range.length));
  } else {
    code = kReadFailedExitCode;
    commandReport().error(code,
                          FlashReadSession::failureText(result, range) + "; the file keeps them");
  }
  if (args.output.json) commandReport().merge(out);
  return code;
}

int runReadFlash(const ReadFlashArgs& args) {
  // Dereferenced without a check, which relies on the kFlashNumber validator having already
  // accepted both strings.
  FlashRange range{*parseFlashNumber(args.address), *parseFlashNumber(args.length)};
  // The range is checked before the output file is touched.
  std::string problem = rangeProblem(range, args.flashMB);
  if (!problem.empty()) {
    commandReport().failure(problem);
    return kUsageExitCode;
  }
  // On success this holds the count of bytes already present, which is handed to the read. On
  // failure, problem holds the reason.
  std::optional<uint64_t> have = prepareReadTarget(args.outPath, range, args.resume, &problem);
  if (!have) {
    commandReport().failure(problem);
    // A failed resume counts as a usage error, and any other preparation failure as a file error.
    return args.resume ? kUsageExitCode : kFileExitCode;
  }
  ReadFront session(args.link, args.output);
  // open returns a nonzero exit code on failure; a missing identity record does not stop the read.
  if (int code = session.open(IdentityNeed::optional)) return code;
  FileSink sink(args.outPath, true);
  ReadResult result = session.read(range, sink, *have);
  return finishRead(session, args, range, result);
}

}  // namespace

// Outside the anonymous namespace, so these two positionals can be bound by any command that
// declares this function. Both must pass kFlashNumber, which runReadFlash relies on.
void addFlashRangeArguments(CLI::App* command, std::string& address, std::string& length) {
  command->add_option("ADDR", address, "First flash address (0x20000 or 131072)")
      ->required()
      ->check(kFlashNumber);
  command->add_option("LEN", length, "Number of bytes (0x4000 or 16384)")
      ->required()
      ->check(kFlashNumber);
}

void addReadFlashCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<ReadFlashArgs>();
  CLI::App* cmd = app.add_subcommand(
      "read-flash", "Read a range of the handheld's flash through its bootloader into a file");
  addFlashRangeArguments(cmd, args->address, args->length);
  cmd->add_option("OUT", args->outPath, "The file to write")->required()->check(kNotEmpty);
  cmd->add_flag("--resume", args->resume,
                "Go on with the interrupted read of the same range into OUT");
  addLinkOptions(cmd, args->link);
  addFlashSizeOption(cmd, args->flashMB);
  addReadOutputOptions(cmd, args->output);
  cmd->callback([args, &exitCode] { exitCode = runReadFlash(*args); });
}

}  // namespace vk::cli
