// vkflash's answer to the engine's page requests: one clear line on stderr
// for the first error, and its number as the exit code.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "flash/ui_seam.h"
#include "flash/wizard_state.h"

namespace vk::cli {

class CliUi : public FlowUi {
 public:
  explicit CliUi(const WizardState& state) : state_(state) {}

  void showErrorPage(ErrorPage page) override;
  void requestClose() override;

  // Called when the run is asked to end (the flash command ends its page).
  void onClose(std::function<void()> close) { close_ = std::move(close); }
  // Extra detail printed after the message of the next error.
  void setDetail(std::string detail);

  ErrorPage firstError() const { return firstError_; }
  int exitCode() const { return static_cast<int>(firstError_.load()); }
  // Prints `page`'s line unless an error was already reported.
  void fail(ErrorPage page, const std::string& detail = {});
  // The same with `sentence` in place of the number's general text: for a
  // cause that the general text would misname.
  void failSaying(ErrorPage page, const std::string& sentence);
  // The first error's text as printed, without "vkflash: error N: ".
  std::string message() const;

 private:
  std::string messageFor(ErrorPage page) const;
  void print(ErrorPage page, const std::string& message);

  const WizardState& state_;
  std::atomic<ErrorPage> firstError_{ErrorPage::none};
  std::function<void()> close_;
  mutable std::mutex mutex_;
  std::string detail_;
  std::string message_;
};

// The one-line text of an error number.
const char* errorText(ErrorPage page);

}  // namespace vk::cli
