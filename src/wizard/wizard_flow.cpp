#include "wizard/wizard_flow.h"

#include "flash/language.h"
#include "platform/file_system.h"

namespace vk {

// One handler per Step, in the order of the enumeration (end has none).
const std::array<WizardFlow::Handler, 11> WizardFlow::kHandlers = {
    &WizardFlow::welcome,    &WizardFlow::preparation, &WizardFlow::probe,
    &WizardFlow::deviceInfo, &WizardFlow::updateRoad,  &WizardFlow::fileRoad,
    &WizardFlow::confirm,    &WizardFlow::ready,       &WizardFlow::powerGate,
    &WizardFlow::switchOver, &WizardFlow::resume,
};

WizardFlow::WizardFlow(PageHost& host, const UiStrings& strings, SessionSeams seams,
                       WizardConfig config)
    : host_(host),
      strings_(strings),
      config_(std::move(config)),
      contents_(strings),
      frontEnd_(state_, host, contents_),
      session_(seams.rapi, seams.settings, seams.processes, frontEnd_, state_) {
  frontEnd_.setSession(&session_);
  state_.workDirectory = config_.workDirectory;
  config_.link.stopActiveSync = [this] { session_.stopActiveSync(); };
  engine_ = std::make_unique<FlashEngine>(state_, frontEnd_, frontEnd_);
  frontEnd_.setEngine(engine_.get());
}

WizardFlow::~WizardFlow() {
  engine_->shutdown();
  frontEnd_.setEngine(nullptr);
  frontEnd_.setSession(nullptr);
}

void WizardFlow::run() {
  state_.resumePending = session_.loadFlashSettings() == 1;
  Step step = session_.checkActiveSyncVersion() ? Step::welcome : fail(115);
  if (step == Step::welcome && state_.resumePending) step = Step::probe;
  while (step != Step::end && !frontEnd_.runEnding()) {
    step = (this->*kHandlers[static_cast<size_t>(step)])();
  }
  frontEnd_.closeWaitBoxFully();
  engine_->shutdown();
  host_.endRun();
}

WizardFlow::Step WizardFlow::fail(int errorNumber) {
  frontEnd_.showError(errorNumber);
  return Step::end;
}

// A document missing from the work directory is told before any viewer is
// started: the viewer would start without it and say nothing the user can
// act on.
void WizardFlow::openDocumentation() {
  DocumentationLaunch launch{kDocumentationProgram, kDocumentationFile, state_.workDirectory};
  if (!documentationPresent(launch) || !host_.launchDocumentation(launch)) {
    host_.showDocumentationFailure(launch);
  }
}

bool WizardFlow::documentationPresent(const DocumentationLaunch& launch) {
  std::optional<std::string> path = joinPath(launch.directory, launch.parameter);
  InputFile document;
  return path && document.open(*path) == OpenError::none;
}

}  // namespace vk
