// Shows one window of the patch tool as its run shows it, for looking at
// the Simplified Chinese templates, strings and banner
// (scripts/page-screenshots --patch).
// Usage: vkpatch-gallery.exe TEMPLATE   (122 the Wait box, 138 Error 101)
#include <windows.h>

#include <cstdlib>

#include "patch/win32/win32_patch_front_end.h"
#include "resources/common/page_ids.h"
#include "ui/win32/banner_art.h"
#include "ui/win32/string_loader.h"

int main(int argc, char** argv) {
  const int page = argc > 1 ? std::atoi(argv[1]) : 0;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  vk::UiStrings strings;
  strings.load(vk::resourceStringLoader(instance));
  vk::createBanner(instance, IDB_BANNER);
  vk::WizardLauncher launcher;
  vk::Win32PatchFrontEnd frontEnd(instance, strings, launcher);
  if (page == IDD_WAIT_BOX) {
    frontEnd.showWaitBox();
    Sleep(INFINITE);
  }
  if (page == IDD_ERROR_101) frontEnd.showConnectionError();
  vk::releaseBanner();
  return page == IDD_WAIT_BOX || page == IDD_ERROR_101 ? 0 : 2;
}
