// The normal road: the handheld runs its operating system, the user goes
// through every page to the Completion page, and the image lands in flash.
#include <algorithm>
#include <mutex>

#include "native/flash_image_check.h"
#include "native/wizard_fixture.h"
#include "wizard/string_ids.h"

namespace vk::testing {
namespace {

using Pages = std::vector<std::string>;
const Pages kNormalRoad = {"welcome", "preparation", "device info", "confirm",
                           "ready",   "progress",    "completion"};

TEST_F(WizardTest, NormalRoadWritesTheImageAndEndsOnCompletion) {
  std::string image = makeWorkImage();
  runWizard();

  EXPECT_EQ(pagesWithoutWaitBox(), kNormalRoad);
  ASSERT_TRUE(sim_);
  expectFlashHoldsImage(sim_->flash(), readFile(image));
  EXPECT_TRUE(sim_->ranImage());
  EXPECT_EQ(finalUpdateState_, kUpdateAcknowledged);

  // The resume record is gone after the run, the clock was set once.
  EXPECT_FALSE(store_.key.has_value());
  EXPECT_EQ(invocations("SetSysTime"), 1u);
  EXPECT_EQ(invocations("WriteArea"), 1u);
  EXPECT_EQ(activeSyncRestarts(), 1u);
  EXPECT_EQ(host_.endRuns(), 1);
  EXPECT_FALSE(host_.waitBoxShowing());
  EXPECT_TRUE(host_.errors().empty());

  ProgressRecord progress = host_.progress();
  EXPECT_EQ(progress.result, kPageFinished);
  ASSERT_FALSE(progress.resets.empty());
  EXPECT_EQ(progress.resets.front(), 100u);
  ASSERT_FALSE(progress.percents.empty());
  EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
}

TEST_F(WizardTest, PagesShowTheirTextsByControl) {
  makeWorkImage();
  runWizard();

  PageContent welcome = host_.page("welcome");
  EXPECT_EQ(welcome.caption, S(kStrCaption));
  EXPECT_EQ(textOf(welcome, 1038), S(kStrWelcomeTitle));
  EXPECT_EQ(textOf(welcome, 1177), S(kStrWelcomeWarning));
  EXPECT_EQ(colourOf(welcome, 1182), TextColour::redText);
  EXPECT_TRUE(buttonDisabled(welcome, kButtonNext));

  PageContent info = host_.page("device info");
  EXPECT_EQ(textOf(info, 1066), S(kStrModelLabel) + " Zq Lumo q7150");
  EXPECT_EQ(textOf(info, 1067), S(kStrVersionLabel) + " 1.00.00");
  EXPECT_EQ(textOf(info, 1068), S(kStrLanguageLabel) + " " + S(kStrLangEnglish));
  for (int hidden : {kButtonRestore, kButtonBackup, kButtonBack}) {
    EXPECT_TRUE(buttonHidden(info, hidden)) << hidden;
  }

  PageContent confirm = host_.page("confirm");
  EXPECT_EQ(textOf(confirm, 1050), S(kStrModelLabel) + " Zq Lumo q7150");
  EXPECT_EQ(textOf(confirm, 1027), S(kStrLanguageLabel) + " " + S(kStrLangEnglish));
  EXPECT_EQ(textOf(confirm, 1229), S(kStrVersionLabel) + " 1.00.00");
  EXPECT_EQ(textOf(confirm, 1230), S(kStrLanguageLabel) + " " + S(kStrLangEnglish));
  EXPECT_FALSE(buttonDisabled(confirm, kButtonBack));

  // The display names are not the five western names: the other estimate,
  // here for the USB link the device data reported.
  EXPECT_EQ(textOf(host_.page("ready"), 1076), S(kStrReadyEstimateUsb));
  PageContent progress = host_.page("progress");
  EXPECT_EQ(progress.caption, "");
  EXPECT_EQ(textOf(progress, 1132), S(kStrProgressEstimateUsb));
  EXPECT_EQ(textOf(progress, 1023), "0");
  EXPECT_EQ(colourOf(progress, 1131), TextColour::redText);
  EXPECT_EQ(textOf(host_.page("completion"), kButtonNext), S(kStrFinish));
  EXPECT_EQ(textOf(host_.page("wait box"), 1072), S(kStrWaitBox));
}

// ActiveSync was stopped for the download: it is started again, the
// handheld (in its new system) connects, and only then is its clock set.
TEST_F(WizardTest, SuccessRestartsActiveSyncThenSetsTheClockOnceConnected) {
  makeWorkImage();
  runWizard();
  std::vector<std::string> entries = log_.entries();
  auto at = [&](const std::string& prefix) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  };
  auto restart = at("start ");
  ASSERT_NE(restart, entries.end());
  auto asked = std::find(restart, entries.end(), "init 12");
  auto wait = std::find(restart, entries.end(), "wait 60000");
  auto clock = std::find(restart, entries.end(), "invoke SetSystemTime.dll SetSysTime 188");
  EXPECT_LT(asked, wait);
  EXPECT_LT(wait, clock);
  ASSERT_NE(clock, entries.end());
  // The Completion page shows at once; the wait comes after it.
  std::vector<std::string> trail = host_.trail();
  ASSERT_GE(trail.size(), 2u);
  EXPECT_EQ(trail[trail.size() - 2], "completion");
  EXPECT_EQ(trail.back(), "wait box");
  EXPECT_FALSE(host_.waitBoxShowing());
}

// A handheld that does not connect again in time: the clock is not set,
// and the debug output says so; the update itself still succeeded.
TEST_F(WizardTest, HandheldThatDoesNotConnectAgainKeepsItsClockAndSaysSo) {
  makeWorkImage();
  rapi_.waitOutcomes = {ConnectionWait::signalled, ConnectionWait::timedOut};
  std::string debug;
  std::mutex debugMutex;
  setDebugSink([&](std::string_view text) {
    std::lock_guard<std::mutex> lock(debugMutex);
    debug += text;
  });
  runWizard();
  setDebugSink([](std::string_view) {});
  EXPECT_EQ(activeSyncRestarts(), 1u);
  EXPECT_EQ(invocations("SetSysTime"), 0u);
  EXPECT_NE(debug.find("clock was not set"), std::string::npos);
  EXPECT_EQ(pagesWithoutWaitBox().back(), "completion");
  EXPECT_TRUE(host_.errors().empty());
}

// An interrupted update recorded while the handheld runs its system again
// (it was never switched, or it was switched back): the welcome pages are
// skipped, the system answers, the record is deleted and the normal road
// goes on from the Device information page.
TEST_F(WizardTest, RecordedUpdateWithTheHandheldInItsSystemTakesTheNormalRoad) {
  std::string image = makeWorkImage();
  rememberImage(image);
  host_.script(kPageDeviceInfo, {PageChoice::cancel});
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), (Pages{"device info"}));
  EXPECT_FALSE(store_.key.has_value());
  EXPECT_EQ(invocations("GetDeviceData"), 1u);
  EXPECT_EQ(invocations("WriteArea"), 0u);
  EXPECT_TRUE(host_.errors().empty());
}

TEST_F(WizardTest, RecordedUpdateWithTheHandheldInItsSystemWritesTheImage) {
  std::string image = makeWorkImage();
  rememberImage(image);
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(),
            (Pages{"device info", "confirm", "ready", "progress", "completion"}));
  ASSERT_TRUE(sim_);
  expectFlashHoldsImage(sim_->flash(), readFile(image));
  EXPECT_FALSE(store_.key.has_value());
}

TEST_F(WizardTest, CompletionEscapeStillSetsTheClock) {
  makeWorkImage();
  host_.script(kPageCompletion, {PageChoice::cancel});
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox().back(), "completion");
  EXPECT_EQ(invocations("SetSysTime"), 1u);
}

struct EndCase {
  const char* name;
  int page;
  PageChoice choice;
  Pages expected;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class WizardEnds : public WizardTest, public ::testing::WithParamInterface<EndCase> {};

// Cancel ends the run where it is pressed; Back goes one page back and the
// road then runs on to its end.
TEST_P(WizardEnds, AtTheScriptedPage) {
  const EndCase& c = GetParam();
  std::string image = makeWorkImage();
  host_.script(c.page, {c.choice});
  if (c.choice == PageChoice::back) host_.script(kPageCompletion, {PageChoice::next});
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), c.expected);
  EXPECT_EQ(host_.endRuns(), 1);
  EXPECT_TRUE(host_.errors().empty());
  EXPECT_FALSE(host_.waitBoxShowing());
  bool finished = c.expected.back() == "completion";
  EXPECT_EQ(finalUpdateState_ == kUpdateAcknowledged, finished);
  if (!finished) {
    EXPECT_FALSE(sim_ && sim_->eraseCount() > 0);
  }
  // The Device information page is reached once through the probe.
  EXPECT_LE(invocations("GetDeviceData"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Wizard, WizardEnds,
    ::testing::Values(EndCase{"CancelWelcome", kPageWelcome, PageChoice::cancel, {"welcome"}},
                      EndCase{"CancelPreparation",
                              kPagePreparation,
                              PageChoice::cancel,
                              {"welcome", "preparation"}},
                      EndCase{"CancelDeviceInfo",
                              kPageDeviceInfo,
                              PageChoice::cancel,
                              {"welcome", "preparation", "device info"}},
                      EndCase{"CancelConfirm",
                              kPageConfirm,
                              PageChoice::cancel,
                              {"welcome", "preparation", "device info", "confirm"}},
                      EndCase{"CancelReady",
                              kPageReady,
                              PageChoice::cancel,
                              {"welcome", "preparation", "device info", "confirm", "ready"}},
                      EndCase{"BackPreparation",
                              kPagePreparation,
                              PageChoice::back,
                              {"welcome", "preparation", "welcome", "preparation", "device info",
                               "confirm", "ready", "progress", "completion"}},
                      EndCase{"BackDeviceInfo",
                              kPageDeviceInfo,
                              PageChoice::back,
                              {"welcome", "preparation", "device info", "preparation",
                               "device info", "confirm", "ready", "progress", "completion"}},
                      EndCase{"BackConfirm",
                              kPageConfirm,
                              PageChoice::back,
                              {"welcome", "preparation", "device info", "confirm", "device info",
                               "confirm", "ready", "progress", "completion"}},
                      EndCase{"BackReady",
                              kPageReady,
                              PageChoice::back,
                              {"welcome", "preparation", "device info", "confirm", "ready",
                               "confirm", "ready", "progress", "completion"}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk::testing
