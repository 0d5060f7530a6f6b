// What the patch tool's flow asks of its front end: the Windows program
// shows the blinking Wait box and the Error 101 page and starts the wizard;
// vkflash prints; tests record the calls.
#pragma once

namespace vk {

class PatchFrontEnd {
 public:
  virtual ~PatchFrontEnd() = default;
  // The Wait box covers the whole check; it is closed once the flow ends.
  virtual void showWaitBox() {}
  virtual void closeWaitBox() {}
  // The Error 101 page (connection error), modal: no handheld answered.
  virtual void showConnectionError() = 0;
  // Asked once the remote API is up, before the handheld is sent to its
  // bootloader: false ends the run there (checkEnded), nothing sent.
  virtual bool switchPossible() { return true; }
  // Starts ".\\VkUpgradeUt.exe" from the current directory without waiting
  // for it. Called by the front end's end step when the run's result asks
  // for it (PatchRunResult::startWizard), at most once per run.
  virtual void startWizard() = 0;
};

}  // namespace vk
