// Shows one page of the wizard as the flow fills it, with the values of a
// run against the virtual handheld, for looking at the templates, strings,
// fonts and pictures (scripts/page-screenshots).
// Usage: vkpage-gallery.exe TEMPLATE   (e.g. 103; 122 for the Wait box)
// windows.h comes first: the headers after it need it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdlib>
#include <functional>
#include <map>

#include "resources/common/page_ids.h"
#include "ui/win32/banner_art.h"
#include "ui/win32/string_loader.h"
#include "wizard/page_contents.h"
#include "wizard/string_ids.h"
#include "wizard/win32/win32_page_host.h"

namespace {

using vk::PageContents;
using vk::Win32PageHost;

constexpr uint32_t kSampleImageKB = 66 * 1024;
constexpr uint8_t kSampleFlashMB = 64;
constexpr uint32_t kSampleBarMaximum = 100;
constexpr int kSamplePercent = 42;

const vk::IdentityLines kDevice{"Zq Lumo q7150", "1.6.0", vk::kStrLangTChinese};
const vk::IdentityLines kImage{"Zq Lumo q7150", "1.7.7", vk::kStrLangEnglish};

vk::DeviceIdentity sampleDevice() {
  vk::DeviceIdentity device;
  device.setModelId(kDevice.model);
  device.setRomVersion(kDevice.version);
  device.setLanguageCode("CHT");
  return device;
}

void showError(Win32PageHost& host, const PageContents& pages, int number) {
  host.showError(pages.error(number));
}

using Show = std::function<void(Win32PageHost&, const PageContents&)>;

const std::map<int, Show>& gallery() {
  static const std::map<int, Show> table = {
      {IDD_WELCOME,
       [](auto& host, auto& pages) {
         host.showWelcome({pages.welcome(), nullptr});
       }},
      {IDD_PREPARATION, [](auto& host, auto& pages) { host.showPreparation(pages.preparation()); }},
      {IDD_DEVICE_INFO,
       [](auto& host, auto& pages) {
         host.showDeviceInfo(pages.deviceInfo(sampleDevice(), pages.text(vk::kStrLangTChinese)));
       }},
      {IDD_CONFIRM,
       [](auto& host, auto& pages) { host.showConfirm(pages.confirm(kDevice, kImage, true)); }},
      {IDD_READY,
       [](auto& host, auto& pages) { host.showReady(pages.ready(vk::kStrReadyEstimateUsb)); }},
      {IDD_POWER_WARNING,
       [](auto& host, auto& pages) {
         host.showPowerWarning({pages.powerWarning(), nullptr, nullptr});
       }},
      {IDD_WAIT_BOX,
       [](auto& host, auto& pages) {
         host.showWaitBox(pages.waitBox());
         Sleep(INFINITE);
       }},
      {IDD_PROGRESS,
       [](auto& host, auto& pages) {
         host.showProgress({pages.progress(vk::kStrProgressEstimateUsb), [](auto& display) {
                              display.resetBar(kSampleBarMaximum);
                              display.setPercent(kSamplePercent);
                            }});
       }},
      {IDD_COMPLETION, [](auto& host, auto& pages) { host.showCompletion(pages.completion()); }},
      {IDD_ERROR_100,
       [](auto& host, auto& pages) {
         host.showError(pages.incompatibleImage(kDevice, kImage, false, true));
       }},
      {IDD_ERROR_110,
       [](auto& host, auto& pages) {
         host.showError(pages.imageTooLarge(kSampleImageKB, kSampleFlashMB));
       }},
      {IDD_ERROR_101, [](auto& host, auto& pages) { showError(host, pages, 101); }},
      {IDD_ERROR_102, [](auto& host, auto& pages) { showError(host, pages, 102); }},
      {IDD_ERROR_103, [](auto& host, auto& pages) { showError(host, pages, 103); }},
      {IDD_ERROR_104, [](auto& host, auto& pages) { showError(host, pages, 104); }},
      {IDD_ERROR_113, [](auto& host, auto& pages) { showError(host, pages, 113); }},
      {IDD_ERROR_115, [](auto& host, auto& pages) { showError(host, pages, 115); }},
      {IDD_ERROR_116, [](auto& host, auto& pages) { showError(host, pages, 116); }},
      {IDD_ERROR_117, [](auto& host, auto& pages) { showError(host, pages, 117); }},
  };
  return table;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  vk::UiStrings strings;
  strings.load(vk::resourceStringLoader(instance));
  const PageContents pages(strings);
  vk::createBanner(instance, IDB_BANNER);
  Win32PageHost host(instance, nullptr);
  const auto page = gallery().find(std::atoi(commandLine));
  if (page != gallery().end()) page->second(host, pages);
  vk::releaseBanner();
  return page != gallery().end() ? 0 : 2;
}
