// The device probe: the bootloader first; when it does not answer, the
// remote-API session and the device data; when neither answers in time, the
// bootloader once more.
#include "flash/language.h"
#include "flash/rom_image.h"
#include "wizard/display_names.h"
#include "wizard/wizard_flow.h"

namespace vk {

WizardFlow::Step WizardFlow::probe() {
  frontEnd_.showWaitBox();
  linkAnsweredAtStart_ = engine_->openBootloaderLink(config_.link);
  state_.firstLinkProbe = false;
  if (linkAnsweredAtStart_) return Step::resume;

  session_.beginRemoteSession();
  if (!session_.waitRemoteSession(kRemoteSessionWaitMs)) {
    if (engine_->openBootloaderLink(config_.link)) return Step::resume;
    frontEnd_.showError(static_cast<int>(ErrorPage::noLink));
    session_.endRemoteSession();
    return Step::end;
  }
  session_.deleteFlashSettings();
  if (std::optional<DeviceData> data = session_.readDeviceData()) applyDeviceData(*data);
  frontEnd_.closeWaitBox();
  if (!equalsIgnoreCase(state_.device.modelId, kSupportedModelId)) return fail(117);
  return Step::deviceInfo;
}

// A language outside the table identifies the handheld but leaves its
// display name and the work directory image's size as they were.
void WizardFlow::applyDeviceData(const DeviceData& data) {
  state_.device.setModelId(data.modelId);
  state_.device.setRomVersion(data.romVersion);
  state_.device.setLanguageCode(data.languageCode);
  state_.device.flashSizeMB = data.flashSizeMB;
  state_.serialLink = data.serialLink;
  int name = displayNameOfCode(data.languageCode);
  if (name == kStrNotFound) return;
  deviceLanguageName_ = strings_.text(name);
  state_.imageSizeKB = static_cast<uint32_t>(imageSizeInWorkDirectory(state_.workDirectory) >> 10);
}

}  // namespace vk
