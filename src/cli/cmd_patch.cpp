// vkflash patch: the patch tool's check and repair. Reaches the bootloader
// (through the remote API and WriteArea when the handheld runs its system),
// compares the identity record's language with the OEM block's, rewrites
// the identity block when they differ, and logs to PatchLog.log in the work
// directory.
#include <fmt/format.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/erase_guard.h"
#include "cli/handheld_libraries.h"
#include "cli/interrupts.h"
#include "cli/link_args.h"
#include "cli/patch_progress.h"
#include "cli/progress_display.h"
#include "cli/remote_reasons.h"
#include "cli/session_args.h"
#include "flash/error_codes.h"
#include "operations/printable.h"
#include "patch/connect_types.h"
#include "patch/patch_flow.h"
#include "patch/patch_log.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "session/session_constants.h"

namespace vk::cli {
namespace {

// Filled by the option bindings in addPatchCommand and read by runPatch; session and link are
// turned into the flow's environment there.
struct PatchArgs {
  SessionArgs session;
  LinkArgs link;
  bool dryRun = false;
  bool json = false;
  bool force = false;
  std::string restore;
  std::string logPath;  // --log: the result, beside PatchLog.log
};

// What the patch flow asks of vkflash: no Wait box, the connection error as
// a line on stderr, and the wizard noted instead of started.
class CliPatchFrontEnd : public PatchFrontEnd {
 public:
  // The work directory is kept because switchPossible looks for the jump-code library in it.
  explicit CliPatchFrontEnd(std::string workDir) : workDir_(std::move(workDir)) {}
  // Only a flag is recorded here; the text that reports the failure comes later, from the outcome,
  // in runPatch.
  void showConnectionError() override { connectionError = true; }
  // The jump-code library is checked before the switch, not after the
  // port attempts that would follow a switch that never happened.
  bool switchPossible() override {
    // An empty sentence means the library is present. A non-empty one is kept so that runPatch
    // reports it in place of the outcome line.
    missingLibrary = missingLibrarySentence(workDir_, session::kJumpCodeLibrary);
    return missingLibrary.empty();
  }
  void startWizard() override { wizardStarted = true; }
  bool connectionError = false;
  bool wizardStarted = false;
  std::string missingLibrary;  // the switch was not possible: why

 private:
  std::string workDir_;
};

// One row per outcome: the key written to JSON and the process exit code.
struct OutcomeText {
  PatchOutcome outcome;
  const char* key;  // the JSON outcome
  int exitCode;
};

// Used when the check stopped before writing anything.
constexpr int kCheckStoppedExitCode = 4;
// Used when a write began but the identity block may be wrong or blank.
constexpr int kWriteFailedExitCode = 5;

// noLink's exit code is the ErrorPage value itself. A dry run's differentOnly gets
// kRepairNeededExitCode, so scripts can tell that a repair is needed from a failure.
constexpr OutcomeText kOutcomes[] = {
    {PatchOutcome::noLink, "no-link", static_cast<int>(ErrorPage::noLink)},
    {PatchOutcome::same, "same", kSuccessExitCode},
    {PatchOutcome::empty, "empty", kSuccessExitCode},
    {PatchOutcome::repaired, "repaired", kSuccessExitCode},
    {PatchOutcome::differentOnly, "different", kRepairNeededExitCode},
    {PatchOutcome::notFound, "not-found", kCheckStoppedExitCode},
    {PatchOutcome::checkEnded, "check-ended", kCheckStoppedExitCode},
    {PatchOutcome::readStopped, "read-stopped", kCheckStoppedExitCode},
    {PatchOutcome::mayBeBlank, "may-be-blank", kWriteFailedExitCode},
    {PatchOutcome::writeUnverified, "write-unverified", kWriteFailedExitCode},
    {PatchOutcome::restored, "restored", kSuccessExitCode},
    {PatchOutcome::restoreRefused, "restore-refused", kCheckStoppedExitCode},
};

// Linear search over the table; an outcome with no row falls back to the first row, noLink.
const OutcomeText& textOf(PatchOutcome outcome) {
  for (const OutcomeText& text : kOutcomes) {
    if (text.outcome == outcome) return text;
  }
  return kOutcomes[0];
}

std::string languagePair(const PatchRunResult& result) {
  // An empty identity language is shown as "?", so identity "" and OEM "ENG" read "? → ENG".
  std::string identity = result.identityLanguage.empty() ? "?" : result.identityLanguage;
  return printable(identity) + " → " + printable(result.oemLanguage);
}

std::string outcomeLine(const PatchRunResult& result, const std::string& logPath) {
  // checkEnded breaks out of the switch to the shared final return, which also serves any outcome
  // the switch does not list.
  switch (result.outcome) {
    case PatchOutcome::noLink:
      return "no handheld answered (neither the remote API nor a bootloader)";
    case PatchOutcome::same:
      return "same (" + printable(result.oemLanguage) + ")";
    case PatchOutcome::empty:
      return "empty (no OEM data before an erased block)";
    case PatchOutcome::repaired:
      return "repaired " + languagePair(result);
    case PatchOutcome::differentOnly:
      return "different " + languagePair(result) + " (dry run: nothing written)";
    case PatchOutcome::notFound:
      return "no OEM data found";
    case PatchOutcome::restored:
      return "restored the saved identity block";
    case PatchOutcome::readStopped:
      return "stopped before the erase; nothing written (see " + logPath + ")";
    case PatchOutcome::mayBeBlank:
      return "the identity block may be blank: the write did not complete; write the saved "
             "block back with: " +
             result.recoveryCommand;
    case PatchOutcome::writeUnverified:
      return "the identity block read back differs from what was written; write the saved "
             "block back with: " +
             result.recoveryCommand;
    case PatchOutcome::restoreRefused:
      return "the saved block was not written (see " + logPath + ")";
    case PatchOutcome::checkEnded:
      break;
  }
  return "the check ended without a result (see " + logPath + ")";
}

// The log's last line when an interrupt ends the run.
void logInterrupted(const std::string& logPath) {
  // The line is stamped with the local hour, minute and second at the moment of the interrupt.
  std::tm now = localTimeNow();
  appendPatchLog(logPath, patchLogLine(now.tm_hour, now.tm_min, now.tm_sec, "Interrupted"));
}

// A remote API named as no HOST:PORT ends the run before anything connects.
int refuseBadEndpoint(const SessionArgs& session) {
  if (std::string problem = endpointProblem(session); !problem.empty()) {
    commandReport().failure(problem);
    return kUsageExitCode;
  }
  return kSuccessExitCode;
}

int runPatch(const PatchArgs& args) {
  // If the --log target cannot be opened, the run ends before any link or platform object is made.
  if (!commandReport().logTo(args.logPath)) return kFileExitCode;
  LinkOptions link = prepareLink(args.link);
  // An empty --workdir means the current directory. Both PatchLog.log and the library check use
  // this directory.
  std::string workDir = args.session.workDir.empty() ? currentDirectory() : args.session.workDir;
  // refuseBadEndpoint returns 0 on success, so only a bad endpoint returns here. It is checked
  // before the platform objects are created.
  if (int code = refuseBadEndpoint(args.session)) return code;
  std::unique_ptr<RemoteApi> rapi = makePlatformRemoteApi(args.session.rapi);
  std::unique_ptr<SettingsStore> settings = makePlatformSettingsStore();
  std::unique_ptr<ProcessControl> processes = makePlatformProcessControl();
  std::unique_ptr<ConnectTypesRegistry> registry = makePlatformConnectTypesRegistry();
  // If the path cannot be joined, the bare name is used, which resolves against the current
  // directory.
  std::string logPath = joinPath(workDir, "PatchLog.log").value_or("PatchLog.log");
  countInterrupts();
  // The guard's callback appends the "Interrupted" line to the same log the flow writes to.
  EraseGuard guard([&logPath] { logInterrupted(logPath); });
  PatchOptions options;
  options.dryRun = args.dryRun;
  options.restoreFile = args.restore;
  options.force = args.force;
  // The flow marks its write section through this, and the guard is told when the section is
  // entered and left. The reference is valid because the guard lives until runPatch returns.
  options.writeSection = [&guard](bool entering) {
    entering ? guard.enterWriteSection() : guard.leaveWriteSection();
  };
  bool terminal = progressOnTerminal(false, args.json, false);
  ProgressDisplay display(progressStream(false, args.json), terminal);
  PatchProgressDisplay steps(display, terminal);
  options.progress = &steps;
  // The environment holds references to the platform objects and options, so they must stay in
  // scope while runPatchFlow runs.
  PatchEnvironment environment{*rapi,   *settings,  *processes,    *registry,
                               workDir, link.ports, link.makePort, options};
  CliPatchFrontEnd frontEnd(workDir);
  PatchRunResult result = runPatchFlow(environment, frontEnd);
  // The progress display is finished before any result line is written.
  steps.finish();

  const OutcomeText& text = textOf(result.outcome);
  // A missing jump-code library replaces the outcome's line with the reason the switch could not
  // happen.
  std::string line =
      frontEnd.missingLibrary.empty()
          ? outcomeLine(result, logPath)
          : frontEnd.missingLibrary + "; without it the handheld cannot be sent to its bootloader";
  commandReport().merge({{"outcome", text.key},
                         {"text", line},
                         {"port", jsonPath(result.portName)},
                         {"identityLanguage", printable(result.identityLanguage)},
                         {"oemLanguage", printable(result.oemLanguage)},
                         {"savedBlock", jsonPath(result.savedBlockPath)},
                         {"startWizard", result.startWizard || frontEnd.wizardStarted},
                         {"log", jsonPath(logPath)}});
  // A dry run's "different" is its answer: on stdout as a repair's result is,
  // on stderr beside the JSON.
  bool answer = text.exitCode == kSuccessExitCode || text.exitCode == kRepairNeededExitCode;
  // With the exit codes from the table: repaired in text mode prints the line on stdout only;
  // different prints it on stdout and adds a note; not-found, or different with --json, goes out
  // as a failure.
  if (!answer || (args.json && text.exitCode != kSuccessExitCode)) {
    commandReport().failure(line);
  } else {
    if (text.exitCode != kSuccessExitCode) commandReport().note(line);
    if (!args.json) fmt::print("{}\n", line);
  }
  if (!args.json) {
    // The saved block's path appears here only in text mode; JSON carries it as savedBlock.
    if (!result.savedBlockPath.empty()) {
      fmt::print("saved block: {}\n", printable(result.savedBlockPath));
    }
  }
  // The exit code comes from the outcome's row, even when the missing-library sentence replaced
  // the text.
  return text.exitCode;
}

}  // namespace

void addPatchCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<PatchArgs>();
  CLI::App* cmd = app.add_subcommand(
      "patch", "Check the handheld's identity language against its OEM block and repair it");
  addSessionOptions(cmd, args->session);
  addLinkOptions(cmd, args->link);
  // The option pointer is kept so that --restore can exclude --dry-run.
  CLI::Option* dryRun =
      cmd->add_flag("--dry-run", args->dryRun, "Check only: never erase or write");
  cmd->add_option("--restore", args->restore,
                  "Write a block saved by an earlier repair back instead of checking")
      ->check(CLI::ExistingFile)
      ->excludes(dryRun);
  // The flag is passed to the flow whether or not --restore is given.
  cmd->add_flag("--force", args->force,
                "With --restore: write a block that holds no identity record, or another "
                "unit's");
  cmd->add_flag("--json", args->json, kJsonHelp);
  addLogOption(cmd, args->logPath);
  cmd->callback([args, &exitCode] { exitCode = runPatch(*args); });
}

}  // namespace vk::cli
