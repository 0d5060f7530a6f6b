#include "cli/flash_watch.h"

#include <fmt/format.h>

#include "cli/interrupts.h"
#include "cli/port_diagnosis.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

struct AnswerRow {
  HandheldAnswer answer;
  const char* text;
};

// The engine's text for a data write that the port did not take: the link
// is gone, whichever of the reader and the writer noticed it first.
constexpr std::string_view kWriteFailedText = "Write data fail";

constexpr AnswerRow kAnswers[] = {
    {HandheldAnswer::refused, "the handheld refused {} (answer \"F\")"},
    {HandheldAnswer::none, "no answer from the handheld to {} for {} seconds"},
    {HandheldAnswer::linkGone, "the link was lost during {} (the handheld hung up)"},
    {HandheldAnswer::other, "the download ended during {}"},
};

std::string stepText(const std::optional<FlashStep>& step) {
  if (!step) return "the download's start";
  if (step->kind == FlashStepKind::erase) {
    return fmt::format("the erase of 0x{:08X}-0x{:08X}", step->address,
                       step->address + step->length - 1);
  }
  return fmt::format("the data block at flash address 0x{:08X} ({} bytes)", step->address,
                     step->length);
}

const char* answerFormat(HandheldAnswer answer) {
  for (const AnswerRow& row : kAnswers) {
    if (row.answer == answer) return row.text;
  }
  return "{}";
}

}  // namespace

void FlashWatch::progressReset() {
  record_.beginPhase("write");
  display_.progressReset();
}

void FlashWatch::progress(int percent) {
  display_.progress(percent);
}

void FlashWatch::bytesSent(uint64_t sent, uint64_t total) {
  record_.setBytes(sent, total);
  display_.bytesSent(sent, total);
}

void FlashWatch::stage(std::string_view text) {
  display_.stage(text);
}

void FlashWatch::linkAttempt(const LinkAttemptReport& report) {
  std::string port = printable(report.port);
  std::string head = fmt::format("attempt {} of {} on {}", report.number, report.count, port);
  if (report.outcome == AttemptOutcome::trying) {
    display_.activity(head + ": waiting for the bootloader", port);
    return;
  }
  PortReason reason = explainAttempt(report, probePort(report.port));
  display_.settle(head + ": " + reason.reason, port);
  std::lock_guard<std::mutex> lock(mutex_);
  portReasons_[printable(report.port)] = reasonText(reason);
}

void FlashWatch::flashStep(const FlashStep& step) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = step;
    ++steps_;
    downloading_ = true;
    blocksSinceErase_ = step.kind == FlashStepKind::erase ? 0 : blocksSinceErase_ + 1;
    // The console's closing waits while the range may be blank.
    holdConsoleClose(blocksSinceErase_ <= 1);
  }
  if (step.kind == FlashStepKind::erase) {
    record_.beginPhase("erase");
    display_.activity(
        fmt::format("erasing 0x{:08X}-0x{:08X}", step.address, step.address + step.length - 1));
  }
}

void FlashWatch::handheldRefused() {
  fail(HandheldAnswer::refused);
}

void FlashWatch::linkLost() {
  fail(HandheldAnswer::linkGone);
}

void FlashWatch::downloadEnded(bool finished) {
  if (!finished) fail(HandheldAnswer::other);
  std::lock_guard<std::mutex> lock(mutex_);
  downloading_ = false;
  holdConsoleClose(false);
}

bool FlashWatch::rangeMayBeBlank() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return downloading_ && step_.has_value() && blocksSinceErase_ <= 1;
}

void FlashWatch::fail(HandheldAnswer answer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!downloading_ || failed_) return;
    failed_ = answer;
  }
  if (end_) end_();
}

std::string FlashWatch::describe(HandheldAnswer answer) const {
  std::string text = fmt::format(fmt::runtime(answerFormat(answer)), stepText(step_), "");
  if (answer == HandheldAnswer::other && !engineError_.empty()) text += ": " + engineError_;
  return text;
}

std::optional<HandheldAnswer> FlashWatch::answer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

std::string FlashWatch::failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_ ? describe(*failed_) : std::string();
}

std::string FlashWatch::silence(uint32_t seconds) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fmt::format(fmt::runtime(answerFormat(HandheldAnswer::none)), stepText(step_), seconds);
}

std::string FlashWatch::portReasons() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (const auto& [port, reason] : portReasons_) {
    if (!text.empty()) text += "; ";
    text += port + ": " + reason;
  }
  return text;
}

bool FlashWatch::firstEraseRefused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_ == HandheldAnswer::refused && steps_ == 1 && step_ &&
         step_->kind == FlashStepKind::erase;
}

bool FlashWatch::flashTouched() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return step_.has_value();
}

void FlashWatch::setEngineError(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The engine's texts carry line breaks for the debugger; one line here.
  std::string line;
  for (char c : text) {
    if (c != '\r' && c != '\n') line += c;
  }
  engineError_ = printable(line);
  if (failed_ == HandheldAnswer::other && line.find(kWriteFailedText) != std::string::npos) {
    failed_ = HandheldAnswer::linkGone;
  }
}

}  // namespace vk::cli
