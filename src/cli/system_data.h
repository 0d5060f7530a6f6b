// The handheld's device data (model, ROM version, language, flash size) read
// over the remote API while it runs its system, as `device-info` and `flash`
// read it, with one sentence for each reason it could not be read.
#pragma once

#include <string>

#include "cli/session_args.h"
#include "cli/system_switch.h"
#include "flash/wizard_state.h"

namespace vk::cli {

// The session's error pages are kept, not printed: the command names the
// cause itself.
class SystemUi : public PowerAwareUi {
 public:
  using PowerAwareUi::PowerAwareUi;
  void showErrorPage(ErrorPage page) override { page_ = page; }
  ErrorPage page() const { return page_; }

 private:
  ErrorPage page_ = ErrorPage::none;
};

// Over the connection that is up: GetDeviceData run on the handheld into
// `state`. Empty when the handheld was identified; else the sentence for
// Error 117 (another model, or the library did not run). The connection
// stays open either way.
std::string readDeviceDataSaying(CliSession& cli, const SystemUi& ui, const WizardState& state);

}  // namespace vk::cli
