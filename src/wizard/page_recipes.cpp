#include "wizard/page_recipes.h"

#include "wizard/string_ids.h"
#include "wizard/ui_strings.h"

namespace vk {
namespace {

constexpr std::array<PageRecipe, 9> kPages = {{
    {kPageWelcome,
     1038,
     kStrWelcomeTitle,
     TitleFont::bold,
     true,
     {{{kControlStaticUnnamed, kStrWelcomeText},
       {1073, kStrWelcomeWhat},
       {1074, kStrCommonLine},
       {1177, kStrWelcomeWarning},
       {1182, kStrWarningLabel},
       {1179, kStrWelcomeAcknowledge},
       {kButtonDocumentation, kStrViewDocumentation},
       {kButtonNext, kStrNext},
       {kButtonCancel, kStrCancel}}}},
    {kPagePreparation,
     1044,
     kStrPreparationTitle,
     TitleFont::bold,
     true,
     {{{1227, kStrPreparationStep1},
       {1212, kStrPreparationSteps},
       {1047, kStrCommonLine},
       {kButtonNext, kStrNext},
       {kButtonCancel, kStrCancel},
       {kButtonBack, kStrBack}}}},
    {kPageDeviceInfo,
     1064,
     kStrDeviceInfoTitle,
     TitleFont::bold,
     true,
     {{{1065, kStrDeviceInfoText},
       {1069, kStrDeviceInfoUpdateText},
       {1070, kStrRestoreCaption},
       {1072, kStrBackupCaption},
       {kButtonUpdate, kStrUpdate},
       {kButtonRestore, kStrRestore},
       {kButtonBackup, kStrBackup},
       {1071, kStrDeviceInfoCancelLine},
       {kButtonCancel, kStrCancel}}}},
    {kPageConfirm,
     1048,
     kStrConfirmTitle,
     TitleFont::bold,
     true,
     {{{1054, kStrCommonLine},
       {1049, kStrFrom},
       {1051, kStrTo},
       {kButtonNext, kStrNext},
       {kButtonCancel, kStrCancel},
       {kButtonBack, kStrBack}}}},
    {kPageReady,
     1076,
     0,
     TitleFont::bold,
     true,
     {{{1129, kStrReadyText},
       {1075, kStrCommonLine},
       {kButtonNext, kStrNext},
       {kButtonCancel, kStrCancel},
       {kButtonBack, kStrBack}}}},
    {kPagePowerWarning,
     1040,
     kStrPowerTitle,
     TitleFont::heavy,
     true,
     {{{1089, kStrCommonLine},
       {1144, kStrPowerText},
       {kButtonNext, kStrNext},
       {kButtonCancel, kStrCancel}}}},
    {kPageWaitBox, 0, 0, TitleFont::none, false, {{{1072, kStrWaitBox}}}},
    {kPageProgress,
     0,
     0,
     TitleFont::none,
     false,
     {{{1043, kStrProgressStatus}, {1131, kStrProgressNotice}}}},
    {kPageCompletion,
     1088,
     kStrCompletionTitle,
     TitleFont::bold,
     true,
     {{{1125, kStrCompletionText}, {kButtonNext, kStrFinish}}}},
}};

constexpr std::array<ErrorRecipe, 10> kErrors = {{
    {100,
     {kPageError100,
      1055,
      kStrError100Title,
      TitleFont::heavy,
      true,
      {{{1145, kStrError100DeviceIntro},
        {1059, kStrError100ImageHeading},
        {1063, kStrError100Text},
        {kButtonCancel, kStrExit}}}},
     kButtonCancel,
     false},
    {101,
     {kPageError101,
      1091,
      kStrError101Title,
      TitleFont::heavy,
      true,
      {{{1135, kStrError101Text}, {1092, kStrExitLine}, {kButtonCancel, kStrExit}}}},
     kButtonCancel,
     false},
    {102,
     {kPageError102,
      1093,
      kStrError102Title,
      TitleFont::heavy,
      true,
      {{{1137, kStrError102Text}, {1094, kStrExitLine}, {kButtonCancel, kStrExit}}}},
     kButtonCancel,
     false},
    {103,
     {kPageError103,
      1095,
      kStrError103Title,
      TitleFont::heavy,
      true,
      {{{1136, kStrError103Text}, {1096, kStrExitLine}, {kButtonCancel, kStrExit}}}},
     kButtonCancel,
     false},
    {104,
     {kPageError104,
      1097,
      kStrError104Title,
      TitleFont::heavy,
      true,
      {{{1141, kStrError104Text}, {1098, kStrExitLine}, {kButtonCancel, kStrExit}}}},
     kButtonCancel,
     false},
    {110,
     {kPageError110,
      1116,
      kStrError110Title,
      TitleFont::heavy,
      true,
      {{{1138, kStrError110Text},
        {1118, kStrImageSizeLabel},
        {1119, kStrFlashSizeLabel},
        {1117, kStrExitLine},
        {kButtonCancel, kStrExit}}}},
     kButtonCancel,
     false},
    {113,
     {kPageError113,
      1039,
      kStrError113Title,
      TitleFont::heavy,
      true,
      {{{1147, kStrError113Text}, {1102, kStrError113Recovery}, {kButtonCancel, kStrExit}}}},
     kButtonCancel,
     true},
    {115,
     {kPageError115,
      1172,
      kStrError115Title,
      TitleFont::heavy,
      true,
      {{{1173, kStrError115Text}, {1174, kStrExitLine}, {kButtonExitNoEscape, kStrExit}}}},
     kButtonExitNoEscape,
     false},
    {116,
     {kPageError116,
      1224,
      kStrError116Title,
      TitleFont::heavy,
      true,
      {{{1225, kStrError116Text}, {kButtonExitNoEscape, kStrExit}}}},
     kButtonExitNoEscape,
     false},
    {117,
     {kPageError117,
      1206,
      kStrError117Title,
      TitleFont::heavy,
      true,
      {{{1207, kStrError117Text}, {1208, kStrExitLine}, {kButtonExitNoEscape, kStrExit}}}},
     kButtonExitNoEscape,
     false},
}};

}  // namespace

const PageRecipe* pageRecipe(int page) {
  for (const PageRecipe& recipe : kPages) {
    if (recipe.page == page) return &recipe;
  }
  return nullptr;
}

const ErrorRecipe* errorRecipe(int number) {
  for (const ErrorRecipe& error : kErrors) {
    if (error.number == number) return &error;
  }
  return nullptr;
}

PageContent contentFrom(const PageRecipe& recipe, const UiStrings& strings) {
  PageContent content;
  content.page = recipe.page;
  if (recipe.captioned) content.caption = strings.text(kStrCaption);
  content.titleControl = recipe.titleControl;
  content.titleFont = recipe.font;
  if (recipe.titleString != 0) {
    content.texts.push_back({recipe.titleControl, strings.text(recipe.titleString)});
  }
  for (const TextSource& source : recipe.texts) {
    if (source.control == 0) break;
    content.texts.push_back({source.control, strings.text(source.string)});
  }
  return content;
}

}  // namespace vk
