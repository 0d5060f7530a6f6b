#include "wizard/wizard_flow.h"

#include "flash/language.h"

namespace vk {

// One handler per Step, in the order of the enumeration (end has none).
const std::array<WizardFlow::Handler, 11> WizardFlow::kHandlers = {
    &WizardFlow::welcome,    &WizardFlow::preparation, &WizardFlow::probe,
    &WizardFlow::deviceInfo, &WizardFlow::updateRoad,  &WizardFlow::fileRoad,
    &WizardFlow::confirm,    &WizardFlow::ready,       &WizardFlow::powerGate,
    &WizardFlow::switchOver, &WizardFlow::resume,
};

WizardFlow::WizardFlow(PageHost& host, DeviceSession& session, const UiStrings& strings,
                       WizardConfig config)
    : host_(host),
      session_(session),
      strings_(strings),
      config_(std::move(config)),
      contents_(strings),
      frontEnd_(state_, host, session, contents_) {
  state_.workDirectory = config_.workDirectory;
  config_.link.stopActiveSync = [this] { session_.stopActiveSync(); };
  engine_ = std::make_unique<FlashEngine>(state_, frontEnd_, frontEnd_);
  frontEnd_.setEngine(engine_.get());
}

WizardFlow::~WizardFlow() {
  engine_->shutdown();
  frontEnd_.setEngine(nullptr);
}

void WizardFlow::run() {
  resumePending_ = session_.loadFlashSettings(state_);
  Step step = session_.checkActiveSyncVersion() ? Step::welcome : fail(115);
  if (step == Step::welcome && resumePending_) step = Step::probe;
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

void WizardFlow::openDocumentation() {
  DocumentationLaunch launch{kDocumentationProgram, kDocumentationFile, state_.workDirectory};
  if (!host_.launchDocumentation(launch)) host_.showDocumentationFailure(launch);
}

std::string WizardFlow::deviceLanguageName() const {
  return deviceLanguageName_;
}

}  // namespace vk
