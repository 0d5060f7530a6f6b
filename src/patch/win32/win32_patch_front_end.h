// The patch tool's windows: the blinking Wait box (template 122, its text
// shown 3 s and hidden 1 s by timer 3), the Error 101 page (template 138,
// modal, no owner, the banner painted from the main window's picture) and
// the start of the wizard.
#pragma once

#include <windows.h>

#include "patch/patch_front_end.h"
#include "patch/win32/wizard_launcher.h"
#include "ui/win32/wait_box.h"
#include "wizard/page_contents.h"

namespace vk {

// The Wait box's blink, in nominal milliseconds.
constexpr uint32_t kWaitTextShownMs = 3000;
constexpr uint32_t kWaitTextHiddenMs = 1000;

class Win32PatchFrontEnd : public PatchFrontEnd {
 public:
  Win32PatchFrontEnd(HINSTANCE instance, const UiStrings& strings, WizardLauncher& launcher);
  ~Win32PatchFrontEnd() override;

  void showWaitBox() override;
  void closeWaitBox() override;
  // The Wait box ends first: it would blink over the page.
  void showConnectionError() override;
  void startWizard() override;

 private:
  HINSTANCE instance_;
  PageContents pages_;
  WizardLauncher& launcher_;
  WaitBox waitBox_;
};

}  // namespace vk
