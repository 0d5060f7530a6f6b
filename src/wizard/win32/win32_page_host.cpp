#include "wizard/win32/win32_page_host.h"

#include "resources/common/page_ids.h"
#include "ui/win32/choice_page.h"
#include "ui/win32/error_page.h"
#include "ui/win32/main_window.h"
#include "wizard/win32/documentation.h"
#include "wizard/win32/image_file_dialog.h"
#include "wizard/win32/power_warning_page.h"
#include "wizard/win32/progress_page.h"

namespace vk {
namespace {

// The value of a Progress page that was never shown because the run ended.
constexpr int kProgressNotShown = 0;

const std::vector<CommandChoice> kNextCancel = {
    {kButtonNext, PageChoice::next},
    {kButtonCancel, PageChoice::cancel},
};
const std::vector<CommandChoice> kNextCancelBack = {
    {kButtonNext, PageChoice::next},
    {kButtonCancel, PageChoice::cancel},
    {kButtonBack, PageChoice::back},
};
const std::vector<CommandChoice> kDeviceInfoEndings = {
    {kButtonNext, PageChoice::next},          {kButtonCancel, PageChoice::cancel},
    {kButtonBack, PageChoice::back},          {kButtonUpdate, PageChoice::update},
    {kButtonRestore, PageChoice::chooseFile},
};

}  // namespace

Win32PageHost::Win32PageHost(HINSTANCE instance, HWND mainWindow)
    : instance_(instance),
      mainWindow_(mainWindow),
      waitBox_(instance, IDD_WAIT_BOX, IDC_WAIT_TEXT) {}

PageChoice Win32PageHost::showChoicePage(const PageContent& page, ChoicePageRules rules) {
  if (runEnded_) return PageChoice::cancel;
  return ChoicePage(instance_, page, std::move(rules)).choose();
}

PageChoice Win32PageHost::showWelcome(const WelcomePage& page) {
  return showChoicePage(page.content,
                        {kNextCancel, true, kButtonDocumentation, page.openDocumentation});
}

PageChoice Win32PageHost::showPreparation(const PreparationPage& page) {
  return showChoicePage(page, {kNextCancelBack, true, 0, nullptr});
}

PageChoice Win32PageHost::showDeviceInfo(const PageContent& page) {
  return showChoicePage(page, {kDeviceInfoEndings, false, 0, nullptr});
}

PageChoice Win32PageHost::showConfirm(const PageContent& page) {
  return showChoicePage(page, {kNextCancelBack, false, 0, nullptr});
}

PageChoice Win32PageHost::showReady(const PageContent& page) {
  return showChoicePage(page, {kNextCancelBack, false, 0, nullptr});
}

PageChoice Win32PageHost::showCompletion(const PageContent& page) {
  return showChoicePage(page, {kNextCancel, false, 0, nullptr});
}

PageChoice Win32PageHost::showPowerWarning(const PowerWarningPage& page) {
  if (runEnded_) return PageChoice::cancel;
  return Win32PowerWarningPage(instance_, page).choose();
}

std::optional<std::string> Win32PageHost::chooseImageFile(const FileDialog& dialog) {
  if (runEnded_) return std::nullopt;
  return runImageFileDialog(mainWindow_, dialog);
}

int Win32PageHost::showProgress(const ProgressPage& page) {
  if (runEnded_) return kProgressNotShown;
  return static_cast<int>(Win32ProgressPage(instance_, page).run());
}

void Win32PageHost::showError(const ErrorPageContent& page) {
  if (runEnded_) return;
  ErrorPage(instance_, page, IDB_CRADLE).run();
}

void Win32PageHost::showWaitBox(const PageContent& box) {
  const std::string* text = box.textOf(IDC_WAIT_TEXT);
  waitBox_.show(text != nullptr ? *text : std::string());
}

void Win32PageHost::closeWaitBox() {
  waitBox_.close();
}

bool Win32PageHost::launchDocumentation(const DocumentationLaunch& launch) {
  return startDocumentationViewer(launch);
}

void Win32PageHost::showDocumentationFailure(const DocumentationLaunch& launch) {
  reportDocumentationFailure(launch);
}

void Win32PageHost::endRun() {
  if (runEnded_.exchange(true)) return;
  vk::endRun(mainWindow_);
}

}  // namespace vk
