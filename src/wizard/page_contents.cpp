#include "wizard/page_contents.h"

#include <fmt/format.h>

#include <array>

#include "wizard/page_recipes.h"
#include "wizard/string_ids.h"

namespace vk {
namespace {

constexpr int kProgressPercentText = 1023;
constexpr int kProgressEstimateText = 1132;
constexpr int kProgressNoticeText = 1131;
constexpr int kReadyTitle = 1076;
constexpr int kImageSizeFigure = 1120;
constexpr int kFlashSizeFigure = 1121;
constexpr uint32_t kKBPerMB = 1024;

// Controls of one side's model, version and language lines.
using LineControls = std::array<int, 3>;
constexpr LineControls kDeviceInfoLines = {1066, 1067, 1068};
constexpr LineControls kConfirmDeviceLines = {1050, 1052, 1027};
constexpr LineControls kConfirmImageLines = {1228, 1229, 1230};
constexpr LineControls kError100DeviceLines = {1056, 1057, 1058};
constexpr LineControls kError100ImageLines = {1060, 1061, 1062};

// Controls a template creates hidden and no page shows.
constexpr std::array<int, 5> kDeviceInfoHidden = {kButtonRestore, 1070, kButtonBackup, 1072,
                                                  kButtonBack};

PageContent recipeContent(int page, const UiStrings& strings) {
  return contentFrom(*pageRecipe(page), strings);
}

std::string line(const std::string& label, const std::string& value) {
  return fmt::format("{} {}", label, value);
}

// A language without display name shows the label followed by a blank
// (`blankWithoutName`) or the label alone.
std::string languageLine(const UiStrings& strings, int languageString, bool blankWithoutName) {
  const std::string& label = strings.text(kStrLanguageLabel);
  if (languageString == kStrNotFound) return blankWithoutName ? label + " " : label;
  return line(label, strings.text(languageString));
}

void addLines(PageContent& content, const UiStrings& strings, const LineControls& controls,
              const IdentityLines& lines, bool blankWithoutName) {
  content.texts.push_back({controls[0], line(strings.text(kStrModelLabel), lines.model)});
  content.texts.push_back({controls[1], line(strings.text(kStrVersionLabel), lines.version)});
  content.texts.push_back(
      {controls[2], languageLine(strings, lines.languageString, blankWithoutName)});
}

ErrorPageContent errorContent(int number, const UiStrings& strings) {
  const ErrorRecipe& error = *errorRecipe(number);
  ErrorPageContent page;
  page.number = number;
  page.content = contentFrom(error.recipe, strings);
  page.exitButton = error.exitButton;
  page.drawsPicture = error.drawsPicture;
  return page;
}

std::string megabytes(const UiStrings& strings, uint32_t count) {
  return fmt::format("{} {}", count, strings.text(kStrMegabytes));
}

}  // namespace

PageContent PageContents::welcome() const {
  PageContent content = recipeContent(kPageWelcome, strings_);
  content.colours = {{1177, TextColour::redText}, {1182, TextColour::redText}};
  content.buttons = {{kButtonNext, false, true}};
  return content;
}

PageContent PageContents::preparation() const {
  PageContent content = recipeContent(kPagePreparation, strings_);
  content.buttons = {{kButtonNext, false, true}};
  return content;
}

PageContent PageContents::deviceInfo(const DeviceIdentity& device,
                                     const std::string& languageName) const {
  PageContent content = recipeContent(kPageDeviceInfo, strings_);
  content.texts.push_back(
      {kDeviceInfoLines[0], line(strings_.text(kStrModelLabel), device.modelId)});
  content.texts.push_back(
      {kDeviceInfoLines[1], line(strings_.text(kStrVersionLabel), device.romVersion)});
  content.texts.push_back(
      {kDeviceInfoLines[2], line(strings_.text(kStrLanguageLabel), languageName)});
  for (int control : kDeviceInfoHidden) content.buttons.push_back({control, true, false});
  return content;
}

PageContent PageContents::confirm(const IdentityLines& device, const IdentityLines& image,
                                  bool backEnabled) const {
  PageContent content = recipeContent(kPageConfirm, strings_);
  addLines(content, strings_, kConfirmDeviceLines, device, true);
  addLines(content, strings_, kConfirmImageLines, image, true);
  if (!backEnabled) content.buttons.push_back({kButtonBack, false, true});
  return content;
}

PageContent PageContents::ready(int estimateString) const {
  PageContent content = recipeContent(kPageReady, strings_);
  content.texts.insert(content.texts.begin(), {kReadyTitle, strings_.text(estimateString)});
  return content;
}

PageContent PageContents::powerWarning() const {
  return recipeContent(kPagePowerWarning, strings_);
}

PageContent PageContents::waitBox() const {
  return recipeContent(kPageWaitBox, strings_);
}

PageContent PageContents::progress(int estimateString) const {
  PageContent content = recipeContent(kPageProgress, strings_);
  content.texts.push_back({kProgressPercentText, "0"});
  content.texts.push_back({kProgressEstimateText, strings_.text(estimateString)});
  content.colours = {{kProgressNoticeText, TextColour::redText}};
  return content;
}

PageContent PageContents::completion() const {
  return recipeContent(kPageCompletion, strings_);
}

ErrorPageContent PageContents::error(int number) const {
  return errorContent(number, strings_);
}

ErrorPageContent PageContents::incompatibleImage(const IdentityLines& device,
                                                 const IdentityLines& image, bool modelMismatch,
                                                 bool languageMismatch) const {
  ErrorPageContent page = errorContent(100, strings_);
  addLines(page.content, strings_, kError100DeviceLines, device, false);
  addLines(page.content, strings_, kError100ImageLines, image, false);
  auto mark = [&](int control) {
    page.content.colours.push_back({control, TextColour::redBackground});
  };
  if (modelMismatch) {
    mark(kError100DeviceLines[0]);
    mark(kError100ImageLines[0]);
  }
  if (languageMismatch) {
    mark(kError100DeviceLines[2]);
    mark(kError100ImageLines[2]);
  }
  return page;
}

ErrorPageContent PageContents::imageTooLarge(uint32_t imageSizeKB, uint32_t flashSizeMB) const {
  ErrorPageContent page = errorContent(110, strings_);
  page.content.texts.push_back({kImageSizeFigure, megabytes(strings_, imageSizeKB / kKBPerMB)});
  page.content.texts.push_back({kFlashSizeFigure, megabytes(strings_, flashSizeMB)});
  return page;
}

}  // namespace vk
