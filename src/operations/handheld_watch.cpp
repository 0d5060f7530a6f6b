#include "operations/handheld_watch.h"

#include <fmt/format.h>

namespace vk {
namespace {

struct FailureRow {
  DownloadFailure failure;
  const char* text;
};

constexpr FailureRow kFailureTexts[] = {
    {DownloadFailure::refused, "the handheld refused {} (answer \"F\")"},
    {DownloadFailure::linkGone, "the link was lost during {} (the handheld hung up)"},
    {DownloadFailure::ended, "the download ended during {}"},
};

const char* failureFormat(DownloadFailure failure) {
  for (const FailureRow& row : kFailureTexts) {
    if (row.failure == failure) return row.text;
  }
  return "{}";
}

// The engine's texts carry line breaks for the debugger; one line here.
std::string oneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c != '\r' && c != '\n') line += c;
  }
  return line;
}

}  // namespace

void HandheldUi::showErrorPage(ErrorPage page) {
  ErrorPage none = ErrorPage::none;
  firstError_.compare_exchange_strong(none, page);
}

void HandheldUi::requestClose() {
  if (close_) close_();
}

void HandheldWatch::progressReset() {
  if (hooks_.writing) hooks_.writing();
}

void HandheldWatch::bytesSent(uint64_t sent, uint64_t total) {
  if (hooks_.bytes) hooks_.bytes(sent, total);
}

void HandheldWatch::flashStep(const FlashStep& step) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = step;
    downloading_ = true;
  }
  if (step.kind == FlashStepKind::erase && hooks_.erasing) hooks_.erasing();
}

void HandheldWatch::handheldRefused() {
  fail(DownloadFailure::refused);
}

void HandheldWatch::linkLost() {
  fail(DownloadFailure::linkGone);
}

void HandheldWatch::downloadEnded(bool finished) {
  if (!finished) fail(DownloadFailure::ended);
  std::lock_guard<std::mutex> lock(mutex_);
  downloading_ = false;
}

void HandheldWatch::fail(DownloadFailure failure) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!downloading_ || failed_) return;
    failed_ = failure;
  }
  if (hooks_.failed) hooks_.failed();
}

std::string HandheldWatch::stepText() const {
  if (!step_) return "the download's start";
  if (step_->kind == FlashStepKind::erase) {
    return fmt::format("the erase of 0x{:08X}-0x{:08X}", step_->address,
                       step_->address + step_->length - 1);
  }
  return fmt::format("the data block at flash address 0x{:08X} ({} bytes)", step_->address,
                     step_->length);
}

std::optional<DownloadFailure> HandheldWatch::failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

std::string HandheldWatch::failureText(const std::string& engineText) const {
  std::lock_guard<std::mutex> lock(mutex_);
  DownloadFailure failure = failed_.value_or(DownloadFailure::ended);
  std::string text = fmt::format(fmt::runtime(failureFormat(failure)), stepText());
  std::string extra = oneLine(engineText);
  if (failure == DownloadFailure::ended && !extra.empty()) text += ": " + extra;
  return text;
}

std::string HandheldWatch::silenceText(uint32_t seconds) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fmt::format("no answer from the handheld to {} for {} seconds", stepText(), seconds);
}

bool HandheldWatch::flashTouched() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return step_.has_value();
}

}  // namespace vk
