// The resume road: the handheld already sits in its bootloader when the
// wizard starts, after an interrupted update.
#include "native/flash_image_check.h"
#include "native/wizard_fixture.h"
#include "wizard/string_ids.h"

namespace vk::testing {
namespace {

using Pages = std::vector<std::string>;
const Pages kResumeRoad = {"confirm", "progress", "completion"};

// An image of version `text`, with contents of its own.
ImageRecipe version(const std::string& text) {
  ImageRecipe recipe = smallImage();
  recipe.versionText = text;
  recipe.seed = std::hash<std::string>()(text);
  return recipe;
}

class WizardResume : public WizardTest {
 protected:
  // An image outside the work directory.
  std::string elsewhere(const std::string& name, ImageRecipe recipe = smallImage()) {
    std::filesystem::create_directories(dir_ / "elsewhere");
    return makeImage((dir_ / "elsewhere" / name).string(), recipe);
  }
  std::string confirmedImageVersion(const ScriptedPageHost& host) const {
    return textOf(host.page("confirm"), 1229);
  }
};

TEST_F(WizardResume, InterruptedDownloadIsFinishedOnTheNextStart) {
  std::string image = makeWorkImage();
  simConfig_.faults.silentAfterBlock = 1;
  runWizard();
  ASSERT_EQ(host_.errors().size(), 1u);
  ASSERT_EQ(host_.errors()[0].number, 113);
  std::vector<uint8_t> interrupted = sim_->flash();
  sim_.reset();

  // The next start: the handheld still waits in its bootloader.
  simConfig_.faults = {};
  simConfig_.initialFlash = interrupted;
  startBootloader();
  ScriptedPageHost again;
  runWizard(&again);

  EXPECT_EQ(pagesWithoutWaitBox(&again), kResumeRoad);
  EXPECT_TRUE(again.errors().empty());
  expectFlashHoldsImage(sim_->flash(), readFile(image));
  EXPECT_TRUE(sim_->ranImage());
  EXPECT_FALSE(store_.key.has_value());
  EXPECT_EQ(invocations("SetSysTime"), 1u);
  EXPECT_EQ(activeSyncRestarts(), 2u);          // after Error 113, after the Completion page
  EXPECT_EQ(invocations("GetDeviceData"), 1u);  // only the first run asked

  PageContent confirm = again.page("confirm");
  EXPECT_TRUE(buttonDisabled(confirm, kButtonBack));
  // The identity came from the bootloader's record.
  EXPECT_EQ(textOf(confirm, 1050), S(kStrModelLabel) + " Zq Lumo q7150");
  EXPECT_EQ(textOf(confirm, 1027), S(kStrLanguageLabel) + " " + S(kStrLangEnglish));
  // The bootloader said NBT: the shorter estimate, for the USB port used.
  EXPECT_EQ(textOf(again.page("progress"), 1132), S(kStrProgressEstimateNbtUsb));
  ProgressRecord progress = again.progress();
  ASSERT_GE(progress.resets.size(), 2u);
  EXPECT_EQ(progress.resets[0], smallImage().totalSize / 1024 * 1024);
  EXPECT_EQ(progress.resets[1], 100u);
}

TEST_F(WizardResume, CancelOnTheConfirmPageEndsTheRun) {
  makeWorkImage();
  rememberImage("");
  startBootloader();
  host_.script(kPageConfirm, {PageChoice::cancel});
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), Pages{"confirm"});
  EXPECT_EQ(sim_->eraseCount(), 0);
  EXPECT_TRUE(store_.key.has_value());
}

struct RememberedCase {
  const char* name;
  ImageRecipe remembered;
  bool rememberedExists;
  ImageRecipe work;
  Pages pages;
  std::string confirmedVersion;  // empty when no Confirm page shows
};

void PrintTo(const RememberedCase& c, std::ostream* os) {
  *os << c.name;
}

class RememberedImage : public WizardResume,
                        public ::testing::WithParamInterface<RememberedCase> {};

// The remembered image is taken when it can be read, has a valid checksum
// and fits the handheld; otherwise the work directory's image, silently.
TEST_P(RememberedImage, IsTakenOrDroppedForTheWorkDirectoryImage) {
  const RememberedCase& c = GetParam();
  makeWorkImage(c.work);
  std::string remembered = (dir_ / "elsewhere" / "old.nbf").string();
  if (c.rememberedExists) elsewhere("old.nbf", c.remembered);
  rememberImage(remembered);
  startBootloader();
  host_.script(kPageConfirm, {PageChoice::cancel});
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), c.pages);
  if (!c.confirmedVersion.empty()) {
    EXPECT_EQ(confirmedImageVersion(host_), S(kStrVersionLabel) + " " + c.confirmedVersion);
  }
}

ImageRecipe japanese(ImageRecipe recipe) {
  recipe.languageCode = "JPN";
  return recipe;
}
ImageRecipe damaged(ImageRecipe recipe) {
  recipe.badChecksum = true;
  return recipe;
}
const ImageRecipe kOld = version("0.90.00");
const ImageRecipe kWork = version("2.00.00");

INSTANTIATE_TEST_SUITE_P(
    Wizard, RememberedImage,
    ::testing::Values(
        RememberedCase{"Taken", kOld, true, kWork, {"confirm"}, "0.90.00"},
        RememberedCase{"Gone", kOld, false, kWork, {"confirm"}, "2.00.00"},
        RememberedCase{"NoLongerFits", japanese(kOld), true, kWork, {"confirm"}, "2.00.00"},
        RememberedCase{"FailsItsChecksum", damaged(kOld), true, kWork, {"confirm"}, "2.00.00"},
        RememberedCase{
            "BothFailTheChecksum", damaged(kOld), true, damaged(kWork), {"error 102"}, ""},
        RememberedCase{
            "WorkImageDoesNotFit", japanese(kOld), true, japanese(kWork), {"error 100"}, ""}),
    [](const ::testing::TestParamInfo<RememberedCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(WizardResume, NoImageAnywhereShowsError103) {
  rememberImage("");
  startBootloader();
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), Pages{"error 103"});
}

// The patch tool leaves the handheld in its bootloader without a record:
// the probe finds it there and takes the resume road.
TEST_F(WizardResume, BootloaderAtTheProbeWithoutRecord) {
  std::string image = makeWorkImage();
  startBootloader();
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(),
            (Pages{"welcome", "preparation", "confirm", "progress", "completion"}));
  expectFlashHoldsImage(sim_->flash(), readFile(image));
  EXPECT_EQ(invocations("GetDeviceData"), 0u);
}

// A record that names an image but says no update is pending: the normal
// road, where the Update choice takes the work directory's image and a
// mismatch is shown, not passed over as if it were remembered.
TEST_F(WizardResume, UpdateRoadForgetsTheRememberedImage) {
  makeWorkImage(japanese(smallImage()));
  rememberImage(elsewhere("old.nbf"), false);
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), (Pages{"welcome", "preparation", "device info", "error 100"}));
}

}  // namespace
}  // namespace vk::testing
