// The user's other choices: an image from the open-file dialog, the Power
// warning page, and the documentation button.
#include "native/flash_image_check.h"
#include "native/wizard_fixture.h"
#include "wizard/string_ids.h"

namespace vk::testing {
namespace {

using Pages = std::vector<std::string>;

class WizardChoices : public WizardTest {
 protected:
  std::string chosenImage(ImageRecipe recipe) {
    std::filesystem::create_directories(dir_ / "chosen");
    return makeImage((dir_ / "chosen" / "pick.nbf").string(), recipe);
  }
};

// The chosen image is written, whatever the work directory holds.
TEST_F(WizardChoices, ChosenImageIsWritten) {
  ImageRecipe recipe = smallImage();
  recipe.versionText = "3.00.00";
  recipe.seed = 3;
  std::string image = chosenImage(recipe);
  host_.script(kPageDeviceInfo, {PageChoice::chooseFile});
  host_.fileChoices = {image};
  runWizard();

  EXPECT_EQ(pagesWithoutWaitBox(), (Pages{"welcome", "preparation", "device info", "open file",
                                          "confirm", "ready", "progress", "completion"}));
  expectFlashHoldsImage(sim_->flash(), readFile(image));
  EXPECT_EQ(textOf(host_.page("confirm"), 1229), S(kStrVersionLabel) + " 3.00.00");

  FileDialog dialog = host_.fileDialogs().at(0);
  ASSERT_EQ(dialog.filters.size(), 2u);
  EXPECT_EQ(dialog.filters[0].name, "ROM image (*.nbf)");
  EXPECT_EQ(dialog.filters[0].pattern, "*.nbf");
  EXPECT_EQ(dialog.filters[1].pattern, "*.*");
  EXPECT_EQ(dialog.initialDirectory, "%USERPROFILE%\\My Documents");
  EXPECT_EQ(dialog.defaultExtension, "nbf");
  EXPECT_TRUE(dialog.fileMustExist);
}

// The file choice does not compare languages; the Progress page's check
// against the bootloader's identity does, before anything is written.
TEST_F(WizardChoices, ChosenImageOfAnotherLanguageStopsBeforeTheDownload) {
  ImageRecipe recipe = smallImage();
  recipe.languageCode = "JPN";
  host_.script(kPageDeviceInfo, {PageChoice::chooseFile});
  host_.fileChoices = {chosenImage(recipe)};
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), (Pages{"welcome", "preparation", "device info", "open file",
                                          "confirm", "ready", "progress", "error 100"}));
  EXPECT_EQ(textOf(host_.page("confirm"), 1230), S(kStrLanguageLabel) + " " + S(kStrLangJapanese));
  EXPECT_EQ(sim_->eraseCount(), 0);
  EXPECT_NE(host_.progress().result, kPageFinished);
}

// A chosen path of `length` characters: 259 fits the 260-character buffer
// with its terminator, 260 does not and is refused rather than cut.
class ChosenPathLength : public WizardChoices, public ::testing::WithParamInterface<size_t> {};

TEST_P(ChosenPathLength, FitsOrIsRefused) {
  size_t length = GetParam();
  std::filesystem::path path = dir_ / "long";
  const std::string file = "i.nbf";
  // Directories of at most 100 characters, each with its separator.
  size_t room = length - path.string().size() - 1 - file.size();
  while (room > 0) {
    size_t name = std::min<size_t>(100, room - 1);
    if (room - (name + 1) == 1) --name;  // leave no single character over
    path /= std::string(name, 'd');
    room -= name + 1;
  }
  path /= file;
  ASSERT_EQ(path.string().size(), length);
  std::filesystem::create_directories(path.parent_path());
  makeImage(path.string());
  host_.script(kPageDeviceInfo, {PageChoice::chooseFile});
  host_.script(kPageConfirm, {PageChoice::cancel});
  host_.fileChoices = {path.string()};
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox().back(), length < kMaxPath ? "confirm" : "error 104");
}

INSTANTIATE_TEST_SUITE_P(Wizard, ChosenPathLength, ::testing::Values(kMaxPath - 1, kMaxPath));

TEST_F(WizardChoices, CancelledDialogReturnsToDeviceInfo) {
  makeWorkImage();
  host_.script(kPageDeviceInfo, {PageChoice::chooseFile, PageChoice::update});
  host_.script(kPageConfirm, {PageChoice::cancel});
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), (Pages{"welcome", "preparation", "device info", "open file",
                                          "device info", "confirm"}));
  EXPECT_TRUE(host_.errors().empty());
}

struct ChosenCase {
  const char* name;
  ImageRecipe recipe;
  int error;
};

void PrintTo(const ChosenCase& c, std::ostream* os) {
  *os << c.name;
}

class ChosenImageRefused : public WizardChoices,
                           public ::testing::WithParamInterface<ChosenCase> {};

TEST_P(ChosenImageRefused, WithItsErrorPage) {
  const ChosenCase& c = GetParam();
  deviceData_.slot2 = "1";
  host_.script(kPageDeviceInfo, {PageChoice::chooseFile});
  host_.fileChoices = {chosenImage(c.recipe)};
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), (Pages{"welcome", "preparation", "device info", "open file",
                                          "error " + std::to_string(c.error)}));
}

ImageRecipe chosen(uint64_t size, const std::string& model = "Zq Lumo q7150",
                   bool badChecksum = false) {
  ImageRecipe recipe = smallImage();
  recipe.totalSize = size;
  recipe.modelId = model;
  recipe.badChecksum = badChecksum;
  return recipe;
}

INSTANTIATE_TEST_SUITE_P(
    Wizard, ChosenImageRefused,
    ::testing::Values(ChosenCase{"TooLarge", chosen((1u << 20) + 33), 110},
                      ChosenCase{"OtherModel", chosen(200000, "Zq Lumo q9000"), 100},
                      ChosenCase{"BadChecksum", chosen(200000, "Zq Lumo q7150", true), 102}),
    [](const ::testing::TestParamInfo<ChosenCase>& info) { return std::string(info.param.name); });

// The adapter is plugged in while the page shows: the poll enables Next,
// and Next goes on to the download.
TEST_F(WizardChoices, PowerWarningWaitsForTheAdapter) {
  std::string image = makeWorkImage();
  rapi_.acLineStatus = kAcOffline;
  host_.onPowerWarning = [this] { rapi_.acLineStatus = kAcOnline; };
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), (Pages{"welcome", "preparation", "device info", "confirm",
                                          "ready", "power warning", "progress", "completion"}));
  std::vector<bool> states = host_.powerNextStates();
  ASSERT_FALSE(states.empty());
  EXPECT_TRUE(states.back());
  PageContent page = host_.page("power warning");
  EXPECT_EQ(textOf(page, 1040), S(kStrPowerTitle));
  EXPECT_EQ(page.titleFont, TitleFont::heavy);
  expectFlashHoldsImage(sim_->flash(), readFile(image));
}

TEST_F(WizardChoices, PowerWarningCancelEndsTheRun) {
  makeWorkImage();
  rapi_.acLineStatus = kAcOffline;
  host_.script(kPagePowerWarning, {PageChoice::cancel});
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox().back(), "power warning");
  EXPECT_EQ(invocations("WriteArea"), 0u);
}

// An unknown status is no proof of an adapter: the user is warned, and
// Next goes on while it stays unknown (a handheld that always reports 255
// must not be stuck on the page).
TEST_F(WizardChoices, UnknownPowerStatusWarnsAndNextGoesOn) {
  std::string image = makeWorkImage();
  rapi_.acLineStatus = kAcUnknown;
  runWizard();
  EXPECT_EQ(pagesWithoutWaitBox(), (Pages{"welcome", "preparation", "device info", "confirm",
                                          "ready", "power warning", "progress", "completion"}));
  std::vector<bool> states = host_.powerNextStates();
  ASSERT_FALSE(states.empty());
  EXPECT_TRUE(states.front());
  expectFlashHoldsImage(sim_->flash(), readFile(image));
}

// The documentation button: the document in the work directory or not, the
// viewer starting or not. Every way the document does not show is told.
struct DocumentationCase {
  const char* name;
  bool documentPresent;
  bool viewerStarts;
  size_t launches;
  int failures;
};

class DocumentationButton : public WizardChoices,
                            public ::testing::WithParamInterface<DocumentationCase> {};

TEST_P(DocumentationButton, StartsTheViewerOrTellsWhyNot) {
  const DocumentationCase& c = GetParam();
  if (c.documentPresent) std::ofstream(dir_ / "work" / "readme.doc") << "document";
  host_.pressDocumentation = true;
  host_.documentationStarts = c.viewerStarts;
  host_.script(kPageWelcome, {PageChoice::cancel});
  runWizard();
  std::vector<DocumentationLaunch> launches = host_.launches();
  ASSERT_EQ(launches.size(), c.launches);
  for (const DocumentationLaunch& launch : launches) {
    EXPECT_EQ(launch.program, "wordpad.exe");
    EXPECT_EQ(launch.parameter, "readme.doc");
    EXPECT_EQ(launch.directory, workDir());
  }
  EXPECT_EQ(host_.documentationFailures(), c.failures);
  // The page stays open: the run goes on to the Welcome page's own answer.
  EXPECT_EQ(pagesWithoutWaitBox(), Pages{"welcome"});
}

INSTANTIATE_TEST_SUITE_P(Wizard, DocumentationButton,
                         ::testing::Values(DocumentationCase{"starts", true, true, 1, 0},
                                           DocumentationCase{"viewerFails", true, false, 1, 1},
                                           DocumentationCase{"documentMissing", false, true, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk::testing
