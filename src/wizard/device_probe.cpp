// The device probe: the bootloader first; when it does not answer, the
// remote-API session and the device data; when neither answers in time, the
// bootloader once more.
#include "flash/language.h"
#include "session/session_constants.h"
#include "wizard/wizard_flow.h"

namespace vk {

WizardFlow::Step WizardFlow::probe() {
  frontEnd_.showWaitBox();
  state_.linkAnsweredAtStart = engine_->openBootloaderLink(config_.link);
  state_.firstLinkProbe = false;
  if (!state_.linkAnsweredAtStart) session_.requestConnection();
  DeviceProbeRoads roads;
  roads.bootloaderAnswers = [this] { return engine_->openBootloaderLink(config_.link); };
  roads.resumeRoad = [this] {
    resumeRoadTaken_ = true;
    return 1;
  };
  if (session_.probeDeviceConnection(roads) == 0) return Step::end;
  if (resumeRoadTaken_) return Step::resume;
  if (frontEnd_.runEnding()) return Step::end;  // the device data showed its page
  frontEnd_.closeWaitBoxFully();
  // Device data that could not be read leaves no model: not ours either.
  if (!equalsIgnoreCase(state_.device.modelId, session::kSupportedModel)) return fail(117);
  return Step::deviceInfo;
}

}  // namespace vk
