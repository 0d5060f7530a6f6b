#include "patch/win32/win32_patch_front_end.h"

#include "resources/common/page_ids.h"
#include "ui/win32/error_page.h"

namespace vk {
namespace {

constexpr int kConnectionError = 101;

}  // namespace

Win32PatchFrontEnd::Win32PatchFrontEnd(HINSTANCE instance, const UiStrings& strings,
                                       WizardLauncher& launcher)
    : instance_(instance),
      pages_(strings),
      launcher_(launcher),
      waitBox_(instance, IDD_WAIT_BOX, IDC_WAIT_TEXT,
               WaitBoxBlink{kWaitTextShownMs, kWaitTextHiddenMs}) {}

Win32PatchFrontEnd::~Win32PatchFrontEnd() {
  // The box's thread uses this object: it ends before the object does.
  waitBox_.close();
}

void Win32PatchFrontEnd::showWaitBox() {
  const PageContent box = pages_.waitBox();
  const std::string* text = box.textOf(IDC_WAIT_TEXT);
  waitBox_.show(text != nullptr ? *text : std::string());
}

void Win32PatchFrontEnd::closeWaitBox() {
  waitBox_.close();
}

void Win32PatchFrontEnd::showConnectionError() {
  waitBox_.close();
  const ErrorPageContent page = pages_.error(kConnectionError);
  ErrorPage(instance_, page, IDB_CRADLE).run();
}

void Win32PatchFrontEnd::startWizard() {
  launcher_.start();
}

}  // namespace vk
