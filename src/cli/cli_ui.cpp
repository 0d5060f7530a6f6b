#include "cli/cli_ui.h"

#include <fmt/format.h>

#include "cli/command_report.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

struct ErrorRow {
  ErrorPage page;
  const char* text;
};

constexpr ErrorRow kErrorTexts[] = {
    {ErrorPage::incompatibleImage, "the image does not match the handheld"},
    {ErrorPage::noLink, "no bootloader answered on any port"},
    {ErrorPage::checksum, "the image's checksum is wrong"},
    {ErrorPage::imageNotFound, "no ROM image (*nbf) found"},
    {ErrorPage::cannotOpenImage, "cannot open the ROM image"},
    {ErrorPage::imageTooLarge, "the image is too large for the handheld's flash"},
    {ErrorPage::updateFailed, "the update failed"},
    {ErrorPage::activeSyncVersion, "ActiveSync 3.5 or later is not installed"},
    {ErrorPage::identityInvalid, "the handheld's identity record could not be read"},
    {ErrorPage::invalidModel, "the handheld is not a Zq Lumo q7150"},
};

}  // namespace

const char* errorText(ErrorPage page) {
  for (const ErrorRow& row : kErrorTexts) {
    if (row.page == page) return row.text;
  }
  return "unknown error";
}

std::string CliUi::messageFor(ErrorPage page) const {
  std::string text = errorText(page);
  if (page == ErrorPage::incompatibleImage) {
    if (state_.modelMismatch) {
      text += fmt::format(" (model: image \"{}\", handheld \"{}\")",
                          printable(state_.image.modelId), printable(state_.device.modelId));
    }
    if (state_.languageMismatch) {
      text +=
          fmt::format(" (language: image \"{}\", handheld \"{}\")",
                      printable(state_.image.languageCode), printable(state_.device.languageCode));
    }
  }
  return text;
}

void CliUi::setDetail(std::string detail) {
  std::lock_guard<std::mutex> lock(mutex_);
  detail_ = std::move(detail);
}

void CliUi::fail(ErrorPage page, const std::string& detail) {
  ErrorPage none = ErrorPage::none;
  if (!firstError_.compare_exchange_strong(none, page)) return;
  std::string extra;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    extra = detail.empty() ? detail_ : detail;
  }
  std::string message = messageFor(page);
  if (!extra.empty()) message += ": " + extra;
  print(page, message);
}

void CliUi::failSaying(ErrorPage page, const std::string& sentence) {
  ErrorPage none = ErrorPage::none;
  if (!firstError_.compare_exchange_strong(none, page)) return;
  print(page, sentence);
}

void CliUi::print(ErrorPage page, const std::string& message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    message_ = message;
  }
  commandReport().error(static_cast<int>(page), message);
}

std::string CliUi::message() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return message_;
}

void CliUi::showErrorPage(ErrorPage page) {
  fail(page);
}

void CliUi::requestClose() {
  if (close_) close_();
}

}  // namespace vk::cli
