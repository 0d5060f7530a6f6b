#include "cli/fleet_front.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "cli/command_report.h"
#include "cli/confirmation.h"
#include "cli/exit_codes.h"
#include "cli/fleet_display.h"
#include "cli/fleet_report.h"
#include "cli/interrupt_watch.h"
#include "cli/interrupts.h"
#include "cli/terminal.h"
#include "operations/download_path.h"
#include "operations/fleet_run.h"
#include "operations/printable.h"
#include "operations/resume_record.h"

namespace vk::cli {
namespace {

std::string joined(const std::vector<std::string>& ports) {
  std::string text;
  for (const std::string& port : ports) text += (text.empty() ? "" : ", ") + printable(port);
  return text;
}

int exitCodeFor(const HandheldOutcome& outcome) {
  switch (outcome.result) {
    case RunResult::written:
      return kSuccessExitCode;
    case RunResult::interrupted:
    case RunResult::aborted:
      return kInterruptedExitCode;
    default:
      return outcome.error == ErrorPage::none ? kFileExitCode : exitCodeOf(outcome.error);
  }
}

// Every handheld written: 0; any stopped: 130; otherwise the first failure's.
int fleetExitCode(const std::vector<HandheldOutcome>& outcomes) {
  int code = kSuccessExitCode;
  for (const HandheldOutcome& outcome : outcomes) {
    int own = exitCodeFor(outcome);
    if (own == kInterruptedExitCode) return own;
    if (code == kSuccessExitCode) code = own;
  }
  return code;
}

class FleetFront : public FleetObserver {
 public:
  explicit FleetFront(const FlashArgs& args)
      : args_(args),
        display_(progressStream(args.quiet, args.json),
                 progressOnTerminal(args.quiet, args.json, args.plain), args.eachPort) {}

  int run() {
    if (int code = checkImage()) return code;
    FleetRun fleet(image_, links(), *this);
    fleet_ = &fleet;
    countInterrupts();
    std::vector<HandheldOutcome> outcomes;
    {
      InterruptWatch watch([this] { display_.tick(); }, [this] { firstInterrupt(); },
                           [this] { secondInterrupt(); });
      outcomes = fleet.run();
    }
    display_.finish();
    return report(outcomes);
  }

  void handheldChanged(size_t index, const HandheldStatus& status) override {
    display_.handheldChanged(index, status);
  }
  // The record's clock stops when its handheld is done, not the last one.
  void handheldEnded(size_t index, const HandheldOutcome& outcome) override {
    fleet_->handheld(index).record().finish(outcome.result, exitCodeFor(outcome),
                                            failureText(outcome));
  }

 private:
  int checkImage() {
    std::optional<DownloadPath> download = downloadPathFor(args_.image);
    std::string path = download ? download->path : args_.image;
    std::optional<unsigned> flashMB;
    if (args_.flashMB > 0) flashMB = static_cast<unsigned>(args_.flashMB);
    ImageInspection inspection = inspectImage(path, flashMB);
    Verdict verdict = judge(inspection);
    if (!download) verdict = {ErrorPage::cannotOpenImage, pathTooLongText()};
    if (!verdict.valid()) {
      commandReport().error(exitCodeOf(verdict.error), verdict.message);
      return exitCodeOf(verdict.error);
    }
    image_ = {path, inspection.header, inspection.sizeBytes};
    if (!args_.logPath.empty() && !canAppendTo(args_.logPath)) {
      commandReport().failure(fmt::format("cannot write the log '{}'", printable(args_.logPath)));
      return kFileExitCode;
    }
    return confirm();
  }

  int confirm() {
    if (args_.yes) return kSuccessExitCode;
    if (!isTerminal(stdin)) {
      commandReport().failure(
          "nothing written: no terminal to ask on; --yes writes without asking");
      return kDeclinedExitCode;
    }
    std::string question = fmt::format(
        "Write {} to the handheld on each of {}? Each handheld's model and language are "
        "checked before its erase.",
        printable(image_.path), joined(args_.eachPort));
    if (askYesNo(question)) return kSuccessExitCode;
    commandReport().failure("nothing written");
    return kDeclinedExitCode;
  }

  std::vector<LinkOptions> links() const {
    std::vector<LinkOptions> links;
    for (const std::string& port : args_.eachPort) {
      LinkArgs one = args_.link;
      one.ports = {port};
      links.push_back(prepareLink(one));
    }
    return links;
  }

  void firstInterrupt() {
    fleet_->requestStop();
    display_.say("stopping each handheld after its block in flight (Ctrl-C again aborts at once)");
  }

  [[noreturn]] void secondInterrupt() {
    std::vector<std::string> midBlock;
    for (size_t index = 0; index < fleet_->size(); ++index) {
      HandheldStatus status = fleet_->handheld(index).status();
      if (status.phase == HandheldPhase::erase || status.phase == HandheldPhase::write) {
        midBlock.push_back(status.port);
      }
    }
    display_.finish();
    std::string message =
        midBlock.empty()
            ? std::string("aborted: no handheld was writing")
            : fmt::format(
                  "aborted: the handhelds on {} may be in the middle of a block; restart "
                  "them (power cycle) before the next try",
                  joined(midBlock));
    commandReport().failure(message);
    // The records of the handhelds still at work end here too.
    for (size_t index = 0; index < fleet_->size(); ++index) {
      HandheldFlash& handheld = fleet_->handheld(index);
      if (handheld.status().phase != HandheldPhase::ended) {
        handheld.record().finish(RunResult::aborted, kInterruptedExitCode, message);
      }
      writeRecord(handheld);
    }
    commandReport().finish(kInterruptedExitCode);
    flushOutputs();
    // Nothing may reach the handhelds any more: the system closes the ports.
    std::_Exit(kInterruptedExitCode);
  }

  int report(const std::vector<HandheldOutcome>& outcomes) {
    std::vector<FleetRow> rows;
    std::vector<std::string> resumable;
    for (size_t index = 0; index < outcomes.size(); ++index) {
      HandheldFlash& handheld = fleet_->handheld(index);
      const HandheldOutcome& outcome = outcomes[index];
      nlohmann::json json = handheld.record().toJson();
      rows.push_back(
          {handheld.port(), handheld.status().identity, outcome, json["seconds"].get<double>()});
      if (outcome.result == RunResult::interrupted && outcome.flashTouched) {
        resumable.push_back(handheld.port());
      }
      writeRecord(handheld);
    }
    std::fflush(stdout);
    if (args_.quiet) {
      // Only the failures, one line each.
      for (const FleetRow& row : rows) {
        std::string step = nextStep(row);
        if (!step.empty()) fmt::print(stderr, "vkflash: {}: {}\n", printable(row.port), step);
      }
    } else {
      std::FILE* out = args_.json ? stderr : stdout;
      fmt::print(out, "{}", fleetTable(rows));
      std::fflush(out);
    }
    if (!resumable.empty()) {
      commandReport().failure(
          fmt::format("interrupted: {} need `vkflash flash --resume`", joined(resumable)));
    }
    int code = fleetExitCode(outcomes);
    if (code != kSuccessExitCode) commandReport().note(firstFailure(rows));
    return code;
  }

  // The first handheld that did not finish, with its next step.
  static std::string firstFailure(const std::vector<FleetRow>& rows) {
    for (const FleetRow& row : rows) {
      std::string step = nextStep(row);
      if (!step.empty()) return printable(row.port) + ": " + step;
    }
    return {};
  }

  // The handheld's JSON object (with its port even when no link came up) in
  // the report's "handhelds", and its log entry.
  void writeRecord(HandheldFlash& handheld) {
    if (args_.json) {
      nlohmann::json json = handheld.record().toJson();
      if (json["port"].is_null()) json["port"] = jsonPath(handheld.port());
      handhelds_.push_back(json);
      commandReport().set("handhelds", handhelds_);
    }
    if (!args_.logPath.empty() && !appendToFile(args_.logPath, handheld.record().logEntry())) {
      fmt::print(stderr, "vkflash: cannot write the log '{}'\n", printable(args_.logPath));
    }
  }

  const FlashArgs& args_;
  FleetImage image_;
  FleetDisplay display_;
  FleetRun* fleet_ = nullptr;
  nlohmann::json handhelds_ = nlohmann::json::array();
};

}  // namespace

int flashFleet(const FlashArgs& args) {
  return FleetFront(args).run();
}

std::optional<std::string> rememberedFleetImage(const std::vector<std::string>& ports) {
  std::optional<std::string> image;
  for (const std::string& port : ports) {
    std::unique_ptr<SettingsStore> store = makeHandheldSettingsStore(port);
    RememberedImage remembered = rememberedImage(store.get());
    if (remembered.found != RememberedImage::Found::image) {
      commandReport().error(
          exitCodeOf(ErrorPage::imageNotFound),
          fmt::format(
              "no interrupted update of the handheld on {} is recorded{}", printable(port),
              remembered.found == RememberedImage::Found::gone ? " (its image is gone)" : ""));
      return std::nullopt;
    }
    if (image && *image != remembered.path) {
      commandReport().failure(
          fmt::format("the handhelds' records name different images ({} and {})", printable(*image),
                      printable(remembered.path)));
      return std::nullopt;
    }
    image = remembered.path;
  }
  return image;
}

}  // namespace vk::cli
