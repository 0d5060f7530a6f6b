// The patch tool's windows with its real templates and strings: the Wait
// box blinks its text (3 s shown, 1 s hidden, scaled) until it is closed;
// the Error 101 page ends the Wait box, shows its texts and ends on Exit;
// the wizard is started once, from the current directory.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page_driver.h"
#include "patch/win32/win32_patch_front_end.h"
#include "platform/clock.h"
#include "resources/common/page_ids.h"
#include "ui/win32/banner_art.h"
#include "ui/win32/string_loader.h"
#include "wizard/string_ids.h"

namespace {

using vk::test::textOf;

// The blink at a fifth of its time: 600 ms shown, 200 ms hidden.
constexpr double kBlinkScale = 0.2;
constexpr DWORD kWatchMs = 2200;
constexpr DWORD kSampleMs = 5;
constexpr DWORD kStandInLimitMs = 10000;
constexpr DWORD kSecondStartWouldShowMs = 300;

class PatchFrontEndTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vk::createBanner(GetModuleHandleA(nullptr), IDB_BANNER); }
  static void TearDownTestSuite() { vk::releaseBanner(); }

  PatchFrontEndTest() { strings_.load(vk::resourceStringLoader(GetModuleHandleA(nullptr))); }
  ~PatchFrontEndTest() override { vk::setTimeScale(1.0); }

  vk::UiStrings strings_;
  vk::WizardLauncher launcher_;
  vk::Win32PatchFrontEnd frontEnd_{GetModuleHandleA(nullptr), strings_, launcher_};
};

// One phase of the blink: whether the text showed, and for how long.
struct Phase {
  bool shown;
  DWORD ms;
};

// The phases of the box's text over `watchMs`; the first and the last are
// cut by the watch and left out.
std::vector<Phase> watchBlink(HWND box, const std::string& text, DWORD watchMs) {
  std::vector<Phase> phases;
  bool shown = textOf(box, IDC_WAIT_TEXT) == text;
  DWORD since = GetTickCount();
  bool first = true;
  for (DWORD start = GetTickCount(); GetTickCount() - start < watchMs; Sleep(kSampleMs)) {
    const std::string now = textOf(box, IDC_WAIT_TEXT);
    EXPECT_TRUE(now == text || now.empty()) << now;
    if ((now == text) == shown) continue;
    if (!first) phases.push_back({shown, GetTickCount() - since});
    first = false;
    shown = !shown;
    since = GetTickCount();
  }
  return phases;
}

TEST_F(PatchFrontEndTest, WaitBoxShowsItsTextThreeTimesAsLongAsItHidesIt) {
  vk::setTimeScale(kBlinkScale);
  frontEnd_.showWaitBox();
  const HWND box = vk::test::waitForPage(IDC_WAIT_TEXT);
  const std::string text = strings_.text(vk::kStrWaitBox);
  EXPECT_EQ(textOf(box, IDC_WAIT_TEXT), text);  // shown from the start
  const std::vector<Phase> phases = watchBlink(box, text, kWatchMs);
  frontEnd_.closeWaitBox();
  EXPECT_FALSE(IsWindow(box));

  const DWORD shownMs = static_cast<DWORD>(vk::kWaitTextShownMs * kBlinkScale);
  const DWORD hiddenMs = static_cast<DWORD>(vk::kWaitTextHiddenMs * kBlinkScale);
  ASSERT_GE(phases.size(), 2u);
  for (const Phase& phase : phases) {
    // Timers fire late rather than early; the sampling and the system's
    // tick cut a little off a phase, never a third.
    const DWORD nominal = phase.shown ? shownMs : hiddenMs;
    EXPECT_GE(phase.ms, nominal * 7 / 10) << (phase.shown ? "shown" : "hidden");
    EXPECT_LT(phase.ms, nominal + shownMs) << (phase.shown ? "shown" : "hidden");
  }
}

// Waits (within `limitMs`) until the box's text is `wanted`; the time it took.
DWORD waitForText(HWND box, const std::string& wanted, DWORD limitMs) {
  const DWORD start = GetTickCount();
  while (textOf(box, IDC_WAIT_TEXT) != wanted && GetTickCount() - start < limitMs) Sleep(1);
  return GetTickCount() - start;
}

TEST_F(PatchFrontEndTest, RepaintShowsTheTextWithoutChangingThePhase) {
  vk::setTimeScale(kBlinkScale);
  frontEnd_.showWaitBox();
  const HWND box = vk::test::waitForPage(IDC_WAIT_TEXT);
  const std::string text = strings_.text(vk::kStrWaitBox);
  waitForText(box, "", kWatchMs);
  RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(textOf(box, IDC_WAIT_TEXT), text);
  // Still the hidden phase: its end shows the text for a whole shown phase.
  const DWORD shownMs = static_cast<DWORD>(vk::kWaitTextShownMs * kBlinkScale);
  EXPECT_GE(waitForText(box, "", kWatchMs), shownMs * 7 / 10);
  frontEnd_.closeWaitBox();
}

TEST_F(PatchFrontEndTest, ConnectionErrorEndsTheWaitBoxAndShowsError101UntilExit) {
  frontEnd_.showWaitBox();
  const HWND box = vk::test::waitForPage(IDC_WAIT_TEXT);
  HWND pageSeen = nullptr;
  vk::test::drivePage(
      IDC_E101_TITLE,
      [&](HWND page) {
        pageSeen = page;
        EXPECT_FALSE(IsWindow(box));
        char caption[256] = {};
        GetWindowTextA(page, caption, sizeof caption);
        EXPECT_EQ(std::string(caption), strings_.text(vk::kStrCaption));
        EXPECT_EQ(textOf(page, IDC_E101_TITLE), strings_.text(vk::kStrError101Title));
        EXPECT_EQ(textOf(page, IDC_E101_TEXT), strings_.text(vk::kStrError101Text));
        EXPECT_EQ(textOf(page, IDC_E101_EXIT_LINE), strings_.text(vk::kStrExitLine));
        EXPECT_EQ(textOf(page, IDC_CANCEL), strings_.text(vk::kStrExit));
        vk::test::click(page, IDC_CANCEL);
      },
      [&] {
        frontEnd_.showConnectionError();
        return 0;
      });
  EXPECT_NE(pageSeen, nullptr);
  EXPECT_FALSE(IsWindow(pageSeen));
}

// A folder of its own as the current directory, with the stand-in wizard.
class StandInFolder {
 public:
  StandInFolder() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "vkpatch-launch-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    GetCurrentDirectoryA(MAX_PATH, previous_);
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string standIn(self);
    standIn = standIn.substr(0, standIn.find_last_of('\\') + 1) + "vkwizard-stand-in.exe";
    copied_ = CopyFileA(standIn.c_str(), (folder_ + "\\VkUpgradeUt.exe").c_str(), FALSE) != FALSE;
    SetCurrentDirectoryA(folder_.c_str());
  }
  ~StandInFolder() {
    SetCurrentDirectoryA(previous_);
    DeleteFileA((folder_ + "\\VkUpgradeUt.exe").c_str());
    DeleteFileA(record().c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  bool copied() const { return copied_; }
  std::string record() const { return folder_ + "\\VkUpgradeUt.started"; }

  // The stand-in's record once it holds `lines` lines (or the limit passed).
  std::string waitForRecord(int lines) const {
    std::string text;
    for (DWORD waited = 0; waited < kStandInLimitMs; waited += vk::test::kPollMs) {
      text = readRecord();
      if (static_cast<int>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      Sleep(vk::test::kPollMs);
    }
    return text;
  }

  std::string readRecord() const {
    HANDLE file = CreateFileA(record().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    char buffer[1024] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
  }

 private:
  std::string folder_;
  char previous_[MAX_PATH] = {};
  bool copied_ = false;
};

TEST_F(PatchFrontEndTest, WizardStartsOnceFromTheCurrentDirectory) {
  StandInFolder folder;
  ASSERT_TRUE(folder.copied());
  frontEnd_.startWizard();
  frontEnd_.startWizard();  // the end step after a repair that started it
  EXPECT_TRUE(launcher_.used());
  EXPECT_FALSE(launcher_.start());
  const std::string record = folder.waitForRecord(1);
  EXPECT_EQ(record.rfind("started ", 0), 0u) << record;
  Sleep(kSecondStartWouldShowMs);
  const std::string after = folder.readRecord();
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << after;
}

TEST(WizardLauncher, MissingWizardIsReportedAndNotTriedAgain) {
  vk::WizardLauncher launcher(".\\no-such-wizard.exe");
  EXPECT_FALSE(launcher.start());
  EXPECT_TRUE(launcher.used());
  EXPECT_FALSE(launcher.start());
}

}  // namespace
