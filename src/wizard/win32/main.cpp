// VkUpgradeUt: the ROM update wizard. The entry loads the UI strings and
// creates the invisible main window "SETUP"; the whole update runs inside
// its creation, every page a modal dialog; the run ends by WM_CLOSE and the
// program exits with the quit message's code (0).
// windows.h comes first: the headers after it need it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>

#include "platform/file_system.h"
#include "resources/common/page_ids.h"
#include "ui/win32/main_window.h"
#include "wizard/win32/string_loader.h"
#include "wizard/win32/win32_page_host.h"
#include "wizard/wizard_flow.h"

namespace {

constexpr char kMainWindowClass[] = "SETUP";

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  // The Progress page's bar is a common control.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  vk::UiStrings strings;
  strings.load(vk::resourceStringLoader(instance));
  auto rapi = vk::makePlatformRemoteApi();
  auto settings = vk::makePlatformSettingsStore();
  auto processes = vk::makePlatformProcessControl();

  // The whole update runs inside the main window's creation.
  auto runWizard = [&](HWND mainWindow) {
    vk::Win32PageHost host(instance, mainWindow);
    vk::WizardFlow flow(host, strings, {*rapi, *settings, *processes},
                        {vk::currentDirectory(), vk::LinkOptions{}});
    flow.run();
  };
  const vk::MainWindowSetup setup{kMainWindowClass, IDI_PROGRAM, IDB_BANNER, runWizard};
  if (!vk::createMainWindow(instance, showCommand, setup)) return 0;
  return vk::runMessageLoop();
}
