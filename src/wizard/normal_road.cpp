// The pages of the normal road before the power gate. After every page the
// cancel comes first, then Back, then the page's own result.
#include "wizard/display_names.h"
#include "wizard/wizard_flow.h"

namespace vk {

WizardFlow::Step WizardFlow::welcome() {
  WelcomePage page{contents_.welcome(), [this] { openDocumentation(); }};
  PageChoice choice = host_.showWelcome(page);
  if (choice == PageChoice::cancel) cancelRequested_ = true;
  return choice == PageChoice::next ? Step::preparation : Step::end;
}

WizardFlow::Step WizardFlow::preparation() {
  PageChoice choice = host_.showPreparation(contents_.preparation());
  if (choice == PageChoice::cancel) {
    cancelRequested_ = true;
    return Step::end;
  }
  if (choice == PageChoice::back) return Step::welcome;
  if (choice != PageChoice::next) return Step::end;
  return deviceInfoSeen_ ? Step::deviceInfo : Step::probe;
}

WizardFlow::Step WizardFlow::deviceInfo() {
  deviceInfoSeen_ = true;
  PageChoice choice =
      host_.showDeviceInfo(contents_.deviceInfo(state_.device, deviceLanguageName_));
  switch (choice) {
    case PageChoice::back:
      return Step::preparation;
    case PageChoice::update:
      return Step::updateRoad;
    case PageChoice::chooseFile:
      return Step::fileRoad;
    case PageChoice::cancel:
      cancelRequested_ = true;
      return Step::end;
    default:
      return Step::end;
  }
}

WizardFlow::Step WizardFlow::confirm() {
  PageContent page =
      contents_.confirm(frontEnd_.deviceLines(), frontEnd_.imageLines(), confirmBackEnabled_);
  PageChoice choice = host_.showConfirm(page);
  if (choice == PageChoice::cancel) cancelRequested_ = true;
  if (choice == PageChoice::back && confirmBackEnabled_) return Step::deviceInfo;
  return choice == PageChoice::next ? Step::ready : Step::end;
}

WizardFlow::Step WizardFlow::ready() {
  int estimate = readyEstimateString(strings_.text(displayNameOfCode(state_.device.languageCode)),
                                     state_.serialLink);
  PageChoice choice = host_.showReady(contents_.ready(estimate));
  if (choice == PageChoice::cancel) cancelRequested_ = true;
  if (choice == PageChoice::back) return Step::confirm;
  return choice == PageChoice::next ? Step::powerGate : Step::end;
}

}  // namespace vk
