// The Win32 page host with the real templates and strings: what each page
// shows, how its buttons end it, the Progress page fed from another thread,
// the Power warning page's poller and the Wait box.
// windows.h comes first: the headers after it need it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "page_driver.h"
#include "ui/win32/banner_art.h"
#include "ui/win32/string_loader.h"
#include "wizard/page_contents.h"
#include "wizard/string_ids.h"
#include "wizard/win32/win32_page_host.h"

namespace {

using vk::PageChoice;
using vk::test::click;
using vk::test::command;
using vk::test::drivePage;
using vk::test::enabled;
using vk::test::textOf;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr DWORD kStateLimitMs = 5000;
constexpr DWORD kBoxWouldShowMs = 300;

class PageHostTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    vk::createBanner(GetModuleHandleA(nullptr), 271);
  }
  static void TearDownTestSuite() { vk::releaseBanner(); }

  PageHostTest() { strings_.load(vk::resourceStringLoader(GetModuleHandleA(nullptr))); }

  vk::UiStrings strings_;
  vk::PageContents pages_{strings_};
  vk::Win32PageHost host_{GetModuleHandleA(nullptr), nullptr};
};

// Waits until `condition` holds (another thread changes the page).
template <class Condition>
bool eventually(Condition condition) {
  for (DWORD waited = 0; waited < kStateLimitMs; waited += vk::test::kPollMs) {
    if (condition()) return true;
    Sleep(vk::test::kPollMs);
  }
  return false;
}

TEST_F(PageHostTest, WelcomeShowsItsTextsAndNextFollowsTheAcknowledgement) {
  int documentationCalls = 0;
  const vk::WelcomePage page{pages_.welcome(), [&] { ++documentationCalls; }};
  const PageChoice choice = drivePage(
      1038,
      [&](HWND shown) {
        EXPECT_EQ(textOf(shown, 1038), strings_.text(vk::kStrWelcomeTitle));
        EXPECT_EQ(textOf(shown, 1177), strings_.text(vk::kStrWelcomeWarning));
        char caption[128] = {};
        GetWindowTextA(shown, caption, sizeof caption);
        EXPECT_EQ(std::string(caption), strings_.text(vk::kStrCaption));
        EXPECT_FALSE(enabled(shown, 1));
        click(shown, vk::kCheckAcknowledge);
        EXPECT_TRUE(enabled(shown, 1));
        click(shown, vk::kCheckAcknowledge);
        EXPECT_FALSE(enabled(shown, 1));
        click(shown, vk::kButtonDocumentation);  // the page stays
        click(shown, vk::kCheckAcknowledge);
        click(shown, 1);
      },
      [&] { return host_.showWelcome(page); });
  EXPECT_EQ(choice, PageChoice::next);
  EXPECT_EQ(documentationCalls, 1);
}

// The red warning and its label stand on the page's own background, not on
// a box of another colour.
TEST_F(PageHostTest, WelcomeRedTextsStandOnThePageBackground) {
  const vk::WelcomePage page{pages_.welcome(), nullptr};
  drivePage(
      1038,
      [&](HWND shown) {
        for (int control : {1177, 1182}) {
          HWND text = GetDlgItem(shown, control);
          HDC dc = GetDC(text);
          const LRESULT brush = SendMessageA(shown, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                             reinterpret_cast<LPARAM>(text));
          EXPECT_EQ(GetTextColor(dc), kRed) << control;
          EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE)) << control;
          LOGBRUSH pageBrush{};
          ASSERT_NE(GetObjectA(reinterpret_cast<HBRUSH>(brush), sizeof pageBrush, &pageBrush), 0);
          EXPECT_EQ(pageBrush.lbColor, GetSysColor(COLOR_BTNFACE)) << control;
          ReleaseDC(text, dc);
        }
        click(shown, vk::kButtonCancel);
      },
      [&] { return host_.showWelcome(page); });
}

struct Ending {
  const char* name;
  int page;
  int pageControl;
  int command;
  PageChoice choice;
};

class PageEndings : public PageHostTest, public testing::WithParamInterface<Ending> {
 protected:
  PageChoice show(int page) {
    const vk::IdentityLines device{"Zq Lumo q7150", "1.6.0", vk::kStrLangTChinese};
    vk::DeviceIdentity identity;
    identity.setModelId(device.model);
    switch (page) {
      case vk::kPagePreparation:
        return host_.showPreparation(pages_.preparation());
      case vk::kPageDeviceInfo:
        return host_.showDeviceInfo(pages_.deviceInfo(identity, "x"));
      case vk::kPageConfirm:
        return host_.showConfirm(pages_.confirm(device, device, true));
      case vk::kPageReady:
        return host_.showReady(pages_.ready(vk::kStrReadyEstimateUsb));
      default:
        return host_.showCompletion(pages_.completion());
    }
  }
};

TEST_P(PageEndings, EndWithTheChoiceOfTheCommand) {
  const Ending& ending = GetParam();
  const PageChoice choice = drivePage(
      ending.pageControl, [&](HWND shown) { command(shown, ending.command); },
      [&] { return show(ending.page); });
  EXPECT_EQ(choice, ending.choice);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageEndings,
    testing::Values(Ending{"PreparationNext", vk::kPagePreparation, 1044, 1, PageChoice::next},
                    Ending{"PreparationBack", vk::kPagePreparation, 1044, 1221, PageChoice::back},
                    Ending{"PreparationCancel", vk::kPagePreparation, 1044, 2, PageChoice::cancel},
                    Ending{"DeviceInfoUpdate", vk::kPageDeviceInfo, 1064, 1035, PageChoice::update},
                    Ending{"DeviceInfoRestore", vk::kPageDeviceInfo, 1064, 1036,
                           PageChoice::chooseFile},
                    Ending{"DeviceInfoBack", vk::kPageDeviceInfo, 1064, 1221, PageChoice::back},
                    Ending{"DeviceInfoCancel", vk::kPageDeviceInfo, 1064, 2, PageChoice::cancel},
                    Ending{"ConfirmNext", vk::kPageConfirm, 1048, 1, PageChoice::next},
                    Ending{"ConfirmBack", vk::kPageConfirm, 1048, 1221, PageChoice::back},
                    Ending{"ConfirmCancel", vk::kPageConfirm, 1048, 2, PageChoice::cancel},
                    Ending{"ReadyNext", vk::kPageReady, 1076, 1, PageChoice::next},
                    Ending{"ReadyBack", vk::kPageReady, 1076, 1221, PageChoice::back},
                    Ending{"CompletionFinish", vk::kPageCompletion, 1088, 1, PageChoice::next},
                    Ending{"CompletionEscape", vk::kPageCompletion, 1088, 2, PageChoice::cancel}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST_F(PageHostTest, DeviceInfoIgnoresBackupAndKeepsHiddenButtonsHidden) {
  vk::DeviceIdentity identity;
  const PageChoice choice = drivePage(
      1064,
      [&](HWND shown) {
        for (int hidden : {1036, 1070, 1030, 1072, 1221}) {
          EXPECT_FALSE(IsWindowVisible(GetDlgItem(shown, hidden))) << hidden;
        }
        SendMessageA(shown, WM_COMMAND, MAKEWPARAM(vk::kButtonBackup, BN_CLICKED), 0);
        EXPECT_TRUE(IsWindowVisible(shown));
        command(shown, vk::kButtonUpdate);
      },
      [&] { return host_.showDeviceInfo(pages_.deviceInfo(identity, "x")); });
  EXPECT_EQ(choice, PageChoice::update);
}

TEST_F(PageHostTest, ConfirmOnTheResumeRoadKeepsBackDisabled) {
  const vk::IdentityLines lines{"Zq Lumo q7150", "1.7.7", vk::kStrLangTChinese};
  drivePage(
      1048,
      [&](HWND shown) {
        EXPECT_FALSE(enabled(shown, vk::kButtonBack));
        InvalidateRect(shown, nullptr, TRUE);
        UpdateWindow(shown);
        EXPECT_FALSE(enabled(shown, vk::kButtonBack));
        command(shown, 2);
      },
      [&] { return host_.showConfirm(pages_.confirm(lines, lines, false)); });
}

TEST_F(PageHostTest, ErrorPagesWithoutEscapeEndOnlyOnTheirExitButton) {
  drivePage(
      1172,
      [&](HWND shown) {
        SendMessageA(shown, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_TRUE(IsWindowVisible(shown));
        EXPECT_EQ(textOf(shown, 1175), strings_.text(vk::kStrExit));
        click(shown, 1175);
      },
      [&] {
        host_.showError(pages_.error(115));
        return 0;
      });
}

TEST_F(PageHostTest, Error100ColoursOnlyTheDifferingPair) {
  const vk::IdentityLines device{"Zq Lumo q7150", "1.6.0", vk::kStrLangTChinese};
  const vk::IdentityLines image{"Zq Lumo q7150", "1.7.7", vk::kStrLangEnglish};
  drivePage(
      1055,
      [&](HWND shown) {
        for (int control : {1056, 1058, 1060, 1062}) {
          HWND line = GetDlgItem(shown, control);
          HDC dc = GetDC(line);
          SetBkColor(dc, RGB(1, 2, 3));
          const LRESULT brush = SendMessageA(shown, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                             reinterpret_cast<LPARAM>(line));
          const bool language = control == 1058 || control == 1062;
          EXPECT_EQ(GetBkColor(dc) == kRed, language) << control;
          if (language) {
            LOGBRUSH pageBrush{};
            GetObjectA(reinterpret_cast<HBRUSH>(brush), sizeof pageBrush, &pageBrush);
            EXPECT_EQ(pageBrush.lbColor, GetSysColor(COLOR_BTNFACE)) << control;
          }
          ReleaseDC(line, dc);
        }
        command(shown, 1);  // Error 100 also ends on command 1
      },
      [&] {
        host_.showError(pages_.incompatibleImage(device, image, false, true));
        return 0;
      });
}

TEST_F(PageHostTest, ProgressPageFollowsTheDisplayFromAnotherThread) {
  std::thread worker;
  std::atomic<vk::ProgressDisplay*> display{nullptr};
  const vk::ProgressPage page{pages_.progress(vk::kStrProgressEstimateUsb),
                              [&](vk::ProgressDisplay& shown) { display = &shown; }};
  const int result = drivePage(
      1020,
      [&](HWND shown) {
        ASSERT_TRUE(eventually([&] { return display.load() != nullptr; }));
        worker = std::thread([&] {
          display.load()->resetBar(1000);
          display.load()->setPercent(37);
        });
        worker.join();
        HWND bar = GetDlgItem(shown, 1020);
        EXPECT_TRUE(eventually([&] { return SendMessageA(bar, PBM_GETPOS, 0, 0) == 37; }));
        EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 1000);
        EXPECT_TRUE(eventually([&] { return textOf(shown, 1023) == "37"; }));
        EXPECT_EQ((GetWindowLongA(shown, GWL_STYLE) & WS_CAPTION), 0);
        std::thread([&] { display.load()->end(2); }).join();
      },
      [&] { return host_.showProgress(page); });
  EXPECT_EQ(result, 2);
}

TEST_F(PageHostTest, PowerWarningEnablesNextWhileTheLineIsOnline) {
  std::atomic<uint8_t> acLine{0};
  std::atomic<bool> nextEnds{false};
  const vk::PowerWarningPage page{pages_.powerWarning(),
                                  [&]() -> std::optional<uint8_t> { return acLine.load(); },
                                  [&] { return nextEnds.load(); }};
  const PageChoice choice = drivePage(
      1040,
      [&](HWND shown) {
        EXPECT_TRUE(eventually([&] { return !enabled(shown, 1); }));
        SendMessageA(shown, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);  // the flow says stay
        EXPECT_TRUE(IsWindowVisible(shown));
        acLine = 1;
        EXPECT_TRUE(eventually([&] { return enabled(shown, 1); }));
        nextEnds = true;
        click(shown, 1);
      },
      [&] { return host_.showPowerWarning(page); });
  EXPECT_EQ(choice, PageChoice::next);
}

TEST_F(PageHostTest, WaitBoxShowsItsTextUntilClosed) {
  host_.showWaitBox(pages_.waitBox());
  HWND box = vk::test::waitForPage(1072);
  EXPECT_EQ(textOf(box, 1072), strings_.text(vk::kStrWaitBox));
  host_.closeWaitBox();
  EXPECT_FALSE(IsWindow(box));
  host_.closeWaitBox();  // nothing shows: nothing happens
}

TEST_F(PageHostTest, PagesAfterTheEndOfTheRunDoNotShow) {
  host_.endRun();
  EXPECT_EQ(host_.showWelcome({pages_.welcome(), nullptr}), PageChoice::cancel);
  EXPECT_EQ(host_.showProgress({pages_.progress(vk::kStrProgressEstimateUsb), nullptr}), 0);
  host_.showWaitBox(pages_.waitBox());
  Sleep(kBoxWouldShowMs);
  EXPECT_EQ(vk::test::findPage(1072), nullptr);
  host_.closeWaitBox();
}

}  // namespace
