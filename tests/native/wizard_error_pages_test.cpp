// Every numbered error page of the wizard from its real trigger: each ends
// the run on that page, with nothing shown after it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "native/wizard_fixture.h"
#include "wizard/string_ids.h"

namespace vk::testing {
namespace {

class WizardErrors;

struct ErrorCase {
  const char* name;
  std::function<void(WizardErrors&)> arrange;
  std::vector<std::string> pages;  // without the Wait box
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class WizardErrors : public WizardTest, public ::testing::WithParamInterface<ErrorCase> {
 public:
  HandheldRemoteApi& rapi() { return rapi_; }
  ScriptedPageHost& host() { return host_; }
  DeviceDataSlots& deviceData() { return deviceData_; }
  void oldActiveSync() { processes_.version = ActiveSyncVersion{3, 1}; }
  sim::SimConfig& sim() { return simConfig_; }
  void workImage(ImageRecipe recipe) { makeWorkImage(recipe); }
  std::string workDirectory() const { return workDir(); }
  void workFile(const std::string& name, const std::string& bytes) {
    std::ofstream(std::filesystem::path(workDir()) / name, std::ios::binary) << bytes;
  }
};

ImageRecipe withModel(const std::string& model) {
  ImageRecipe recipe = smallImage();
  recipe.modelId = model;
  return recipe;
}
ImageRecipe withLanguage(const std::string& code) {
  ImageRecipe recipe = smallImage();
  recipe.languageCode = code;
  return recipe;
}
ImageRecipe withBadChecksum() {
  ImageRecipe recipe = smallImage();
  recipe.badChecksum = true;
  return recipe;
}
ImageRecipe ofSize(uint64_t size) {
  ImageRecipe recipe = smallImage();
  recipe.totalSize = size;
  return recipe;
}

const std::vector<std::string> kToDeviceInfo = {"welcome", "preparation", "device info"};
std::vector<std::string> then(std::vector<std::string> pages, const std::string& last) {
  pages.push_back(last);
  return pages;
}

TEST_P(WizardErrors, EndTheRunOnTheirPage) {
  const ErrorCase& c = GetParam();
  c.arrange(*this);
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), c.pages);
  ASSERT_EQ(host_.errors().size(), 1u);
  EXPECT_EQ(host_.endRuns(), 1);
  EXPECT_FALSE(host_.waitBoxShowing());
  EXPECT_EQ(host_.errorsBesideProgress(), 0);  // never buried by the Progress page
  EXPECT_NE(finalUpdateState_, kUpdateAcknowledged);
}

const std::vector<std::string> kToProgress = {"welcome", "preparation", "device info",
                                              "confirm", "ready",       "progress"};

INSTANTIATE_TEST_SUITE_P(
    Wizard, WizardErrors,
    ::testing::Values(
        ErrorCase{"E115OldActiveSync", [](WizardErrors& t) { t.oldActiveSync(); }, {"error 115"}},
        ErrorCase{"E101NobodyAnswers",
                  [](WizardErrors& t) { t.rapi().waitOutcome = ConnectionWait::timedOut; },
                  {"welcome", "preparation", "error 101"}},
        ErrorCase{"E101PowerUnreadable",
                  [](WizardErrors& t) {
                    t.workImage(smallImage());
                    t.rapi().acLineStatus = -1;
                  },
                  {"welcome", "preparation", "device info", "confirm", "ready", "error 101"}},
        ErrorCase{"E117OtherModel",
                  [](WizardErrors& t) { t.deviceData().slot1 = "Zq Lumo q7100"; },
                  {"welcome", "preparation", "error 117"}},
        // The handheld's data cannot be had: a link or file failure, not
        // another model.
        ErrorCase{"E101DeviceDataInvocationFails",
                  [](WizardErrors& t) { t.rapi().invokeResults["GetDeviceData"] = kRapiFail; },
                  {"welcome", "preparation", "error 101"}},
        ErrorCase{"E101DeviceDataLibraryMissing",
                  [](WizardErrors& t) {
                    std::filesystem::remove(std::filesystem::path(t.workDirectory()) /
                                            "GetDeviceData.dll");
                  },
                  {"welcome", "preparation", "error 101"}},
        // The status is unknown: the warning shows with Next enabled; the
        // handheld is unplugged before Next.
        ErrorCase{"E101PowerUnreadableOnNext",
                  [](WizardErrors& t) {
                    t.workImage(smallImage());
                    t.rapi().acLineStatus = kAcUnknown;
                    t.host().onPowerWarning = [&t] { t.rapi().acLineStatus = -1; };
                  },
                  {"welcome", "preparation", "device info", "confirm", "ready", "power warning",
                   "error 101"}},
        ErrorCase{"E103NoImage", [](WizardErrors&) {}, then(kToDeviceInfo, "error 103")},
        ErrorCase{"E103DirectoryNamedLikeAnImage",
                  [](WizardErrors& t) {
                    std::filesystem::create_directory(std::filesystem::path(t.workDirectory()) /
                                                      "dir.nbf");
                  },
                  then(kToDeviceInfo, "error 103")},
        ErrorCase{"E104ShorterThanHeader",
                  [](WizardErrors& t) { t.workFile("short.nbf", "Zq Lumo"); },
                  then(kToDeviceInfo, "error 104")},
        ErrorCase{"E102BadChecksum", [](WizardErrors& t) { t.workImage(withBadChecksum()); },
                  then(kToDeviceInfo, "error 102")},
        ErrorCase{"E100OtherModel",
                  [](WizardErrors& t) { t.workImage(withModel("Zq Lumo q7151")); },
                  then(kToDeviceInfo, "error 100")},
        ErrorCase{"E100OtherLanguage", [](WizardErrors& t) { t.workImage(withLanguage("JPN")); },
                  then(kToDeviceInfo, "error 100")},
        ErrorCase{"E110TooLarge",
                  [](WizardErrors& t) {
                    t.deviceData().slot2 = "1";
                    t.workImage(ofSize((1u << 20) + 33));
                  },
                  then(kToDeviceInfo, "error 110")},
        ErrorCase{
            "E113DownloadStalls",
            [](WizardErrors& t) {
              t.workImage(smallImage());
              t.sim().faults.silentAfterBlock = 0;
            },
            {"welcome", "preparation", "device info", "confirm", "ready", "progress", "error 113"}},
        ErrorCase{
            "E113HandheldHangsUp",
            [](WizardErrors& t) {
              t.workImage(smallImage());
              t.sim().faults.dropAfterBytes = 200000;
            },
            {"welcome", "preparation", "device info", "confirm", "ready", "progress", "error 113"}},
        // WriteArea never brings up the bootloader (it failed, the library
        // is missing, the cable is out): the watchdog ends the page.
        ErrorCase{"E113SwitchNeverReachesTheBootloader",
                  [](WizardErrors& t) {
                    t.workImage(smallImage());
                    t.rapi().onWriteArea = nullptr;
                  },
                  then(kToProgress, "error 113")},
        ErrorCase{"E113BlockRefused",
                  [](WizardErrors& t) {
                    t.workImage(smallImage());
                    t.sim().faults.failBlock = 1;
                  },
                  then(kToProgress, "error 113")},
        ErrorCase{"E113EraseRefused",
                  [](WizardErrors& t) {
                    t.workImage(smallImage());
                    t.sim().faults.failErase = true;
                  },
                  then(kToProgress, "error 113")},
        ErrorCase{"E113BaseAddressNotZero",
                  [](WizardErrors& t) {
                    t.workImage(smallImage());
                    t.sim().faults.reportAddress = "1000";
                  },
                  then(kToProgress, "error 113")},
        ErrorCase{"E116IdentityUnusable",
                  [](WizardErrors& t) {
                    t.workImage(smallImage());
                    t.sim().identityRecord = "nothing useful";
                  },
                  {"welcome", "preparation", "device info", "confirm", "ready", "progress",
                   "error 116"}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The page data of the error pages that carry values of their own.
TEST_F(WizardTest, Error100MarksTheDifferingLanguageOnly) {
  ImageRecipe recipe = smallImage();
  recipe.languageCode = "JPN";
  makeWorkImage(recipe);
  runWizard();
  ErrorPageContent page = host_.errors().at(0);
  EXPECT_EQ(page.number, 100);
  EXPECT_EQ(textOf(page.content, 1055), S(kStrError100Title));
  EXPECT_EQ(textOf(page.content, 1058), S(kStrLanguageLabel) + " " + S(kStrLangEnglish));
  EXPECT_EQ(textOf(page.content, 1062), S(kStrLanguageLabel) + " " + S(kStrLangJapanese));
  EXPECT_EQ(textOf(page.content, 1060), S(kStrModelLabel) + " Zq Lumo q7150");
  EXPECT_EQ(colourOf(page.content, 1058), TextColour::redBackground);
  EXPECT_EQ(colourOf(page.content, 1062), TextColour::redBackground);
  EXPECT_EQ(colourOf(page.content, 1056), std::nullopt);
  EXPECT_EQ(colourOf(page.content, 1060), std::nullopt);
}

TEST_F(WizardTest, Error100MarksTheDifferingModel) {
  ImageRecipe recipe = smallImage();
  recipe.modelId = "Zq Lumo q9999";
  makeWorkImage(recipe);
  runWizard();
  ErrorPageContent page = host_.errors().at(0);
  EXPECT_EQ(textOf(page.content, 1060), S(kStrModelLabel) + " Zq Lumo q9999");
  EXPECT_EQ(colourOf(page.content, 1056), TextColour::redBackground);
  EXPECT_EQ(colourOf(page.content, 1060), TextColour::redBackground);
  EXPECT_EQ(colourOf(page.content, 1058), std::nullopt);
}

TEST_F(WizardTest, Error110ShowsWholeMegabytes) {
  deviceData_.slot2 = "1";
  makeWorkImage(ofSize((2u << 20) - 1024));  // 2047 KB
  runWizard();
  ErrorPageContent page = host_.errors().at(0);
  EXPECT_EQ(page.number, 110);
  EXPECT_EQ(textOf(page.content, 1120), "1 " + S(kStrMegabytes));
  EXPECT_EQ(textOf(page.content, 1121), "1 " + S(kStrMegabytes));
  EXPECT_EQ(textOf(page.content, 1118), S(kStrImageSizeLabel));
}

// The size rule: (size - 32) must fit the flash; a whole-MB image fits.
TEST_F(WizardTest, ImageOfExactlyTheFlashSizeIsAccepted) {
  deviceData_.slot2 = "1";
  makeWorkImage(ofSize((1u << 20) + 32));
  host_.script(kPageConfirm, {PageChoice::cancel});
  runWizard();
  EXPECT_TRUE(host_.errors().empty());
  EXPECT_EQ(pagesWithoutWaitBox().back(), "confirm");
}

// A flash of 256 MB or more is taken whole, not modulo 256 (which made 256
// a flash of 0 MB that no image fits).
TEST_F(WizardTest, FlashOf256MegabytesTakesTheImage) {
  deviceData_.slot2 = "256";
  makeWorkImage();
  host_.script(kPageConfirm, {PageChoice::cancel});
  runWizard();
  EXPECT_TRUE(host_.errors().empty());
  EXPECT_EQ(pagesWithoutWaitBox().back(), "confirm");
}

// The size check judges the image itself even when the handheld's language
// is outside the table, which leaves the device data's image size at 0.
TEST_F(WizardTest, SizeIsCheckedForALanguageOutsideTheTable) {
  deviceData_ = {"1.00.00 XYZ", "Zq Lumo q7150", "1"};
  ImageRecipe recipe = ofSize(2u << 20);
  recipe.languageCode = "XYZ";
  makeWorkImage(recipe);
  runWizard();
  ASSERT_EQ(host_.errors().size(), 1u);
  EXPECT_EQ(host_.errors()[0].number, 110);
  EXPECT_EQ(textOf(host_.errors()[0].content, 1120), "2 " + S(kStrMegabytes));
}

TEST_F(WizardTest, Error113KeepsTheResumeRecordAndRestartsActiveSync) {
  makeWorkImage();
  simConfig_.faults.silentAfterBlock = 1;
  runWizard();
  ErrorPageContent page = host_.errors().at(0);
  EXPECT_EQ(page.number, 113);
  EXPECT_TRUE(page.drawsPicture);
  EXPECT_EQ(textOf(page.content, 1102), S(kStrError113Recovery));
  EXPECT_EQ(host_.progress().result, kPageWatchdog);
  // The record stays: the next start resumes.
  EXPECT_EQ(recordValue("Flash"), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(activeSyncRestarts(), 1u);
  EXPECT_EQ(invocations("SetSysTime"), 0u);
}

TEST_F(WizardTest, ErrorPagesWithoutEscapeUseTheirOwnExit) {
  processes_.version = ActiveSyncVersion{3, 1};
  runWizard();
  ErrorPageContent page = host_.errors().at(0);
  EXPECT_EQ(page.exitButton, kButtonExitNoEscape);
  EXPECT_EQ(textOf(page.content, kButtonExitNoEscape), S(kStrExit));
  EXPECT_EQ(textOf(page.content, 1174), S(kStrExitLine));
}

// The switch-over never reaches the bootloader: the watchdog ends the
// identity query; the page's result stays the watchdog's and Error 113
// shows, so ActiveSync is started again and the record says to resume.
TEST_F(WizardTest, SwitchThatNeverReachesTheBootloaderEndsOnError113) {
  makeWorkImage();
  rapi_.onWriteArea = nullptr;
  runWizard();
  ASSERT_EQ(host_.errors().size(), 1u);
  EXPECT_EQ(host_.errors()[0].number, 113);
  EXPECT_EQ(host_.progress().result, kPageWatchdog);
  EXPECT_EQ(activeSyncRestarts(), 1u);
  EXPECT_EQ(recordValue("Flash"), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(invocations("SetSysTime"), 0u);
}

// The handheld refuses a block and then keeps talking (noise on the line,
// or messages of its own): every byte would re-arm the watchdog, so the
// page ends on the refusal itself.
TEST_F(WizardTest, RefusedBlockOnAChattyLineEndsTheProgressPageAtOnce) {
  makeWorkImage();
  simConfig_.faults.failBlock = 1;
  simConfig_.faults.chatterAfterBlock = 0;
  runWizard();
  EXPECT_EQ(host_.progress().result, kPageDownloadFailed);
  ASSERT_EQ(host_.errors().size(), 1u);
  EXPECT_EQ(host_.errors()[0].number, 113);
  EXPECT_EQ(activeSyncRestarts(), 1u);
  // Nothing after the refused block was written.
  EXPECT_EQ(sim_->blocks().size(), 1u);
}

// Can another program take the port at `path` now (the link's port is held
// with an exclusive lock while it is open)?
bool portFree(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// ActiveSync, started again from the Error 113 page, needs the port: the
// page lets go of it when it starts.
TEST_F(WizardTest, Error113LetsGoOfThePortBeforeActiveSyncStarts) {
  makeWorkImage();
  simConfig_.faults.silentAfterBlock = 1;
  std::optional<bool> freeAtRestart;
  processes_.onStart = [&] { freeAtRestart = portFree(simConfig_.linkPath); };
  runWizard();
  ASSERT_EQ(host_.errors().size(), 1u);
  EXPECT_EQ(host_.errors()[0].number, 113);
  ASSERT_TRUE(freeAtRestart.has_value());
  EXPECT_TRUE(*freeAtRestart);
}

}  // namespace
}  // namespace vk::testing
