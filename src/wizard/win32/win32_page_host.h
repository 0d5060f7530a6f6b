// The wizard's pages on Windows: every page a modal dialog from its
// resource template, the Wait box on its own thread, the open-file dialog
// and the documentation viewer through the shell.
#pragma once

#include <windows.h>

#include <atomic>

#include "ui/page_host.h"
#include "ui/win32/wait_box.h"

namespace vk {

class Win32PageHost : public PageHost {
 public:
  Win32PageHost(HINSTANCE instance, HWND mainWindow);

  PageChoice showWelcome(const WelcomePage& page) override;
  PageChoice showPreparation(const PreparationPage& page) override;
  PageChoice showDeviceInfo(const PageContent& page) override;
  PageChoice showConfirm(const PageContent& page) override;
  PageChoice showReady(const PageContent& page) override;
  PageChoice showPowerWarning(const PowerWarningPage& page) override;
  std::optional<std::string> chooseImageFile(const FileDialog& dialog) override;
  int showProgress(const ProgressPage& page) override;
  PageChoice showCompletion(const PageContent& page) override;
  void showError(const ErrorPageContent& page) override;
  void showWaitBox(const PageContent& box) override;
  void closeWaitBox() override;
  bool launchDocumentation(const DocumentationLaunch& launch) override;
  void showDocumentationFailure(const DocumentationLaunch& launch) override;
  void endRun() override;

 private:
  PageChoice showChoicePage(const PageContent& page, struct ChoicePageRules rules);

  HINSTANCE instance_;
  HWND mainWindow_;
  WaitBox waitBox_;
  std::atomic<bool> runEnded_{false};
};

}  // namespace vk
