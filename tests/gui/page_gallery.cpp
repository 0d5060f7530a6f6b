// Shows one page of the wizard with sample content, for looking at the
// templates, strings, fonts and pictures (scripts/page-screenshots).
// Usage: vkpage-gallery.exe TEMPLATE   (e.g. 103; "wait" for the Wait box)
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "resources/common/page_ids.h"
#include "ui/win32/banner_art.h"
#include "wizard/win32/string_loader.h"
#include "wizard/win32/win32_page_host.h"

namespace {

using vk::ControlColour;
using vk::PageContent;
using vk::TextColour;
using vk::TitleFont;

struct TextSource {
  int control;
  int stringId;  // 0: the sample text below
  const char* sample;
};

struct GallerySample {
  int page;
  int titleControl;
  TitleFont font;
  std::vector<TextSource> texts;
  std::vector<ControlColour> colours;
};

// Identity lines and sizes as a run against the virtual handheld shows them.
const char kModel[] = "Zq Lumo q7150";
const char kVersion[] = "1.7.7";

const std::vector<GallerySample>& samples() {
  static const std::vector<GallerySample> table = {
      {IDD_WELCOME, IDC_WELCOME_TITLE, TitleFont::bold,
       {{IDC_WELCOME_TITLE, 11058, nullptr}, {IDC_STATIC_TEXT, 11059, nullptr},
        {IDC_WELCOME_TEXT, 11060, nullptr}, {IDC_WELCOME_NEXT_LINE, 11039, nullptr},
        {IDC_WELCOME_WARNING, 11149, nullptr}, {IDC_WELCOME_WARNING_LABEL, 11166, nullptr},
        {IDC_WELCOME_ACK_LABEL, 11151, nullptr}, {IDC_DOCUMENTATION, 11182, nullptr},
        {IDC_NEXT, 11012, nullptr}, {IDC_CANCEL, 11011, nullptr}},
       {{IDC_WELCOME_WARNING, TextColour::redText},
        {IDC_WELCOME_WARNING_LABEL, TextColour::redText}}},
      {IDD_PREPARATION, IDC_PREPARATION_TITLE, TitleFont::bold,
       {{IDC_PREPARATION_TITLE, 11036, nullptr}, {IDC_PREPARATION_STEP1, 11192, nullptr},
        {IDC_PREPARATION_STEPS, 11183, nullptr}, {IDC_PREPARATION_NEXT_LINE, 11039, nullptr},
        {IDC_NEXT, 11012, nullptr}, {IDC_CANCEL, 11011, nullptr}, {IDC_BACK, 11065, nullptr}},
       {}},
      {IDD_DEVICE_INFO, IDC_DEVICE_TITLE, TitleFont::bold,
       {{IDC_DEVICE_TITLE, 11051, nullptr}, {IDC_DEVICE_INTRO, 11052, nullptr},
        {IDC_DEVICE_MODEL, 11042, kModel}, {IDC_DEVICE_VERSION, 11043, kVersion},
        {IDC_DEVICE_LANGUAGE, 11044, "\x1c"}, {IDC_DEVICE_UPDATE_TEXT, 11053, nullptr},
        {IDC_DEVICE_RESTORE_TEXT, 11054, nullptr}, {IDC_DEVICE_BACKUP_TEXT, 11172, nullptr},
        {IDC_UPDATE, 11055, nullptr}, {IDC_RESTORE, 11056, nullptr}, {IDC_BACKUP, 11018, nullptr},
        {IDC_DEVICE_CANCEL_LINE, 11031, nullptr}, {IDC_CANCEL, 11011, nullptr}},
       {}},
      {IDD_CONFIRM, IDC_CONFIRM_TITLE, TitleFont::bold,
       {{IDC_CONFIRM_TITLE, 11041, nullptr}, {IDC_CONFIRM_NEXT_LINE, 11039, nullptr},
        {IDC_CONFIRM_FROM, 11013, nullptr}, {IDC_CONFIRM_DEVICE_MODEL, 11042, kModel},
        {IDC_CONFIRM_DEVICE_VERSION, 11043, "1.6.0"}, {IDC_CONFIRM_DEVICE_LANGUAGE, 11044, "\x1c"},
        {IDC_CONFIRM_TO, 11014, nullptr}, {IDC_CONFIRM_IMAGE_MODEL, 11042, kModel},
        {IDC_CONFIRM_IMAGE_VERSION, 11043, kVersion}, {IDC_CONFIRM_IMAGE_LANGUAGE, 11044, "\x1c"},
        {IDC_NEXT, 11012, nullptr}, {IDC_CANCEL, 11011, nullptr}, {IDC_BACK, 11065, nullptr}},
       {}},
      {IDD_READY, IDC_READY_ESTIMATE, TitleFont::bold,
       {{IDC_READY_ESTIMATE, 11095, nullptr}, {IDC_READY_TEXT, 11108, nullptr},
        {IDC_READY_NEXT_LINE, 11039, nullptr}, {IDC_NEXT, 11012, nullptr},
        {IDC_CANCEL, 11011, nullptr}, {IDC_BACK, 11065, nullptr}},
       {}},
      {IDD_POWER_WARNING, IDC_POWER_TITLE, TitleFont::heavy,
       {{IDC_POWER_TITLE, 11029, nullptr}, {IDC_POWER_NEXT_LINE, 11039, nullptr},
        {IDC_POWER_TEXT, 11126, nullptr}, {IDC_NEXT, 11012, nullptr}, {IDC_CANCEL, 11011, nullptr}},
       {}},
      {IDD_PROGRESS, 0, TitleFont::none,
       {{IDC_PROGRESS_STATUS, 11033, nullptr}, {IDC_PROGRESS_NOTICE, 11110, nullptr},
        {IDC_PROGRESS_ESTIMATE, 11097, nullptr}},
       {{IDC_PROGRESS_NOTICE, TextColour::redText}}},
      {IDD_COMPLETION, IDC_COMPLETION_TITLE, TitleFont::bold,
       {{IDC_COMPLETION_TITLE, 11069, nullptr}, {IDC_COMPLETION_TEXT, 11105, nullptr},
        {IDC_NEXT, 11070, nullptr}},
       {}},
      {IDD_ERROR_100, IDC_E100_TITLE, TitleFont::heavy,
       {{IDC_E100_TITLE, 11047, nullptr}, {IDC_E100_INTRO, 11115, nullptr},
        {IDC_E100_DEVICE_MODEL, 11042, kModel}, {IDC_E100_DEVICE_VERSION, 11043, "1.6.0"},
        {IDC_E100_DEVICE_LANGUAGE, 11044, "\x1c"}, {IDC_E100_IMAGE_HEADING, 11049, nullptr},
        {IDC_E100_IMAGE_MODEL, 11042, kModel}, {IDC_E100_IMAGE_VERSION, 11043, kVersion},
        {IDC_E100_IMAGE_LANGUAGE, 11044, "\x1d"}, {IDC_E100_ADVICE, 11050, nullptr},
        {IDC_CANCEL, 11048, nullptr}},
       {{IDC_E100_DEVICE_LANGUAGE, TextColour::redBackground},
        {IDC_E100_IMAGE_LANGUAGE, TextColour::redBackground}}},
      {IDD_ERROR_101, IDC_E101_TITLE, TitleFont::heavy,
       {{IDC_E101_TITLE, 11075, nullptr}, {IDC_E101_TEXT, 11116, nullptr},
        {IDC_E101_EXIT_LINE, 11074, nullptr}, {IDC_CANCEL, 11048, nullptr}},
       {}},
      {IDD_ERROR_102, IDC_E102_TITLE, TitleFont::heavy,
       {{IDC_E102_TITLE, 11076, nullptr}, {IDC_E102_TEXT, 11117, nullptr},
        {IDC_E102_EXIT_LINE, 11074, nullptr}, {IDC_CANCEL, 11048, nullptr}},
       {}},
      {IDD_ERROR_103, IDC_E103_TITLE, TitleFont::heavy,
       {{IDC_E103_TITLE, 11077, nullptr}, {IDC_E103_TEXT, 11118, nullptr},
        {IDC_E103_EXIT_LINE, 11074, nullptr}, {IDC_CANCEL, 11048, nullptr}},
       {}},
      {IDD_ERROR_104, IDC_E104_TITLE, TitleFont::heavy,
       {{IDC_E104_TITLE, 11078, nullptr}, {IDC_E104_TEXT, 11119, nullptr},
        {IDC_E104_EXIT_LINE, 11074, nullptr}, {IDC_CANCEL, 11048, nullptr}},
       {}},
      {IDD_ERROR_110, IDC_E110_TITLE, TitleFont::heavy,
       {{IDC_E110_TITLE, 11098, nullptr}, {IDC_E110_TEXT, 11125, nullptr},
        {IDC_E110_IMAGE_LABEL, 11099, nullptr}, {IDC_E110_FLASH_LABEL, 11100, nullptr},
        {IDC_E110_IMAGE_SIZE, 11103, "65 "}, {IDC_E110_FLASH_SIZE, 11103, "64 "},
        {IDC_E110_EXIT_LINE, 11074, nullptr}, {IDC_CANCEL, 11048, nullptr}},
       {}},
      {IDD_ERROR_113, IDC_E113_TITLE, TitleFont::heavy,
       {{IDC_E113_TITLE, 11028, nullptr}, {IDC_E113_TEXT, 11127, nullptr},
        {IDC_E113_STEPS, 11081, nullptr}, {IDC_CANCEL, 11048, nullptr}},
       {}},
      {IDD_ERROR_115, IDC_E115_TITLE, TitleFont::heavy,
       {{IDC_E115_TITLE, 11146, nullptr}, {IDC_E115_TEXT, 11147, nullptr},
        {IDC_E115_EXIT_LINE, 11074, nullptr}, {IDC_EXIT_BUTTON, 11048, nullptr}},
       {}},
      {IDD_ERROR_116, IDC_E116_TITLE, TitleFont::heavy,
       {{IDC_E116_TITLE, 11189, nullptr}, {IDC_E116_TEXT, 11190, nullptr},
        {IDC_EXIT_BUTTON, 11048, nullptr}},
       {}},
      {IDD_ERROR_117, IDC_E117_TITLE, TitleFont::heavy,
       {{IDC_E117_TITLE, 11173, nullptr}, {IDC_E117_TEXT, 11174, nullptr},
        {IDC_E117_EXIT_LINE, 11074, nullptr}, {IDC_EXIT_BUTTON, 11048, nullptr}},
       {}},
  };
  return table;
}

// A sample of "\x1c" stands for the handheld's language display name,
// "\x1d" for another language; other samples follow their label.
std::string textFor(const TextSource& source, const vk::UiStrings& strings) {
  const std::string& text = strings.text(source.stringId);
  if (source.sample == nullptr) return text;
  if (std::strcmp(source.sample, "\x1c") == 0) return text + " " + strings.text(11143);
  if (std::strcmp(source.sample, "\x1d") == 0) return text + " " + strings.text(11138);
  if (source.control == IDC_E110_IMAGE_SIZE || source.control == IDC_E110_FLASH_SIZE) {
    return source.sample + text;
  }
  return text + " " + source.sample;
}

PageContent contentFor(const GallerySample& sample, const vk::UiStrings& strings) {
  PageContent content;
  content.page = sample.page;
  if (sample.page != IDD_PROGRESS) content.caption = strings.text(11035);
  content.titleControl = sample.titleControl;
  content.titleFont = sample.font;
  for (const TextSource& source : sample.texts) {
    content.texts.push_back({source.control, textFor(source, strings)});
  }
  content.colours = sample.colours;
  return content;
}

void showSample(vk::Win32PageHost& host, const PageContent& content) {
  switch (content.page) {
    case IDD_WELCOME:
      host.showWelcome({content, nullptr});
      break;
    case IDD_PREPARATION:
      host.showPreparation(content);
      break;
    case IDD_DEVICE_INFO:
      host.showDeviceInfo(content);
      break;
    case IDD_CONFIRM:
      host.showConfirm(content);
      break;
    case IDD_READY:
      host.showReady(content);
      break;
    case IDD_POWER_WARNING:
      host.showPowerWarning({content, nullptr, nullptr});
      break;
    case IDD_PROGRESS:
      host.showProgress({content, [](vk::ProgressDisplay& display) {
                           display.resetBar(100);
                           display.setPercent(42);
                         }});
      break;
    case IDD_COMPLETION:
      host.showCompletion(content);
      break;
    default: {
      vk::ErrorPageContent error;
      error.content = content;
      error.drawsPicture = content.page == IDD_ERROR_113;
      const bool noEscape = content.page == IDD_ERROR_115 || content.page == IDD_ERROR_116 ||
                            content.page == IDD_ERROR_117;
      error.exitButton = noEscape ? vk::kButtonExitNoEscape : vk::kButtonCancel;
      error.number = content.page == IDD_ERROR_100 ? 100 : 0;
      host.showError(error);
    }
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  vk::UiStrings strings;
  strings.load(vk::resourceStringLoader(instance));
  vk::createBanner(instance, IDB_BANNER);
  vk::Win32PageHost host(instance, nullptr);
  if (std::strcmp(commandLine, "wait") == 0) {
    PageContent box;
    box.texts.push_back({IDC_WAIT_TEXT, strings.text(11057)});
    host.showWaitBox(box);
    Sleep(INFINITE);
  }
  const int page = std::atoi(commandLine);
  for (const GallerySample& sample : samples()) {
    if (sample.page == page) showSample(host, contentFor(sample, strings));
  }
  vk::releaseBanner();
  return 0;
}
