// VkOrbPatch: the patch tool. The entry loads the UI strings and creates the
// invisible main window "VkOrbPatch" (one copy at a time); the whole run
// happens inside its creation: the Wait box, the way to the bootloader, the
// language check and repair, then WM_CLOSE. After the creation handler and
// after the destruction the end step starts the wizard when the run asks
// for it; the program exits with the quit message's code (0).
#include <windows.h>

#include <string>

#include "patch/connect_types.h"
#include "patch/patch_flow.h"
#include "patch/win32/win32_patch_front_end.h"
#include "platform/file_system.h"
#include "resources/common/page_ids.h"
#include "ui/win32/main_window.h"
#include "ui/win32/string_loader.h"

namespace {

constexpr char kMainWindowClass[] = "VkOrbPatch";

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  vk::UiStrings strings;
  strings.load(vk::resourceStringLoader(instance));
  vk::WizardLauncher launcher;
  vk::Win32PatchFrontEnd frontEnd(instance, strings, launcher);
  vk::PatchRunResult result;

  // The whole run happens inside the main window's creation, and ends it.
  // The platform's pieces are made here: a second copy never loads them.
  auto runPatch = [&](HWND mainWindow) {
    auto rapi = vk::makePlatformRemoteApi();
    auto settings = vk::makePlatformSettingsStore();
    auto processes = vk::makePlatformProcessControl();
    auto registry = vk::makePlatformConnectTypesRegistry();
    vk::PatchEnvironment environment{*rapi,
                                     *settings,
                                     *processes,
                                     *registry,
                                     vk::currentDirectory(),
                                     vk::defaultPortChoices(),
                                     vk::makeSerialPort,
                                     vk::PatchOptions{}};
    result = vk::runPatchFlow(environment, frontEnd);
    vk::endRun(mainWindow);
  };
  // After the run and after the window's end: the wizard, at most once.
  auto endStep = [&] {
    if (!result.startWizard) return;
    result.startWizard = false;
    frontEnd.startWizard();
  };
  const vk::MainWindowSetup setup{kMainWindowClass, IDI_PROGRAM, IDB_BANNER, runPatch, endStep};
  if (!vk::createMainWindow(instance, showCommand, setup)) return 0;
  return vk::runMessageLoop();
}
