// The page templates: which controls each holds, which are created hidden
// or disabled, and the arrangement (banner column free, buttons in one row
// at the bottom right in the order Back, Next, Cancel).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "resources/common/page_ids.h"
#include "template_reading.h"
#include "ui/win32/banner_art.h"

namespace {

using vk::test::Template;

// The text column starts at most this far right of the banner.
constexpr LONG kColumnGapLimitPx = 16;

// One row per template. controls must exist. hidden and disabled name exactly the children created
// without WS_VISIBLE or with WS_DISABLED. buttonRow lists the buttons from left to right.
// captioned tells whether the page has a title bar.
struct TemplateCase {
  const char* name;
  int id;
  std::vector<int> controls;
  std::vector<int> hidden;
  std::vector<int> disabled;
  std::vector<int> buttonRow;  // left to right
  bool captioned;
};

// A function-local static is built on first use, so both suites draw on one table and ValuesIn
// copies its rows.
const std::vector<TemplateCase>& cases() {
  static const std::vector<TemplateCase> table = {
      {"Welcome",
       IDD_WELCOME,
       {1038, 1073, 1074, 1177, 1182, 1179, IDC_ACKNOWLEDGE, IDC_DOCUMENTATION, 1, 2},
       {},
       {1},
       {1, 2},
       true},
      {"Preparation",
       IDD_PREPARATION,
       {1044, 1227, 1212, 1047, IDC_ACKNOWLEDGE, 1, 2, 1221},
       {},
       {1},
       {1221, 1, 2},
       true},
      {"DeviceInfo",
       IDD_DEVICE_INFO,
       {1064, 1065, 1066, 1067, 1068, 1069, 1071, 1035, 1036, 1070, 1030, 1072, 1221, 2},
       {1036, 1070, 1030, 1072, 1221},
       {},
       {2},
       true},
      {"Confirm",
       IDD_CONFIRM,
       {1048, 1054, 1049, 1050, 1052, 1027, 1051, 1228, 1229, 1230},
       {},
       {},
       {1221, 1, 2},
       true},
      {"Ready", IDD_READY, {1076, 1129, 1075}, {}, {}, {1221, 1, 2}, true},
      {"PowerWarning", IDD_POWER_WARNING, {1040, 1089, 1144}, {}, {}, {1, 2}, true},
      {"WaitBox", IDD_WAIT_BOX, {1072}, {}, {}, {}, false},
      {"Progress", IDD_PROGRESS, {1020, 1023, 1043, 1131, 1132}, {}, {}, {}, false},
      {"Completion", IDD_COMPLETION, {1088, 1125}, {}, {}, {1}, true},
      {"Error100",
       IDD_ERROR_100,
       {1055, 1145, 1056, 1057, 1058, 1059, 1060, 1061, 1062, 1063},
       {},
       {},
       {2},
       true},
      {"Error101", IDD_ERROR_101, {1091, 1135, 1092}, {}, {}, {2}, true},
      {"Error102", IDD_ERROR_102, {1093, 1137, 1094}, {}, {}, {2}, true},
      {"Error103", IDD_ERROR_103, {1095, 1136, 1096}, {}, {}, {2}, true},
      {"Error104", IDD_ERROR_104, {1097, 1141, 1098}, {}, {}, {2}, true},
      {"Error110", IDD_ERROR_110, {1116, 1138, 1118, 1119, 1120, 1121, 1117}, {}, {}, {2}, true},
      {"Error113", IDD_ERROR_113, {1039, 1147, 1102}, {}, {}, {2}, true},
      {"Error115", IDD_ERROR_115, {1172, 1173, 1174}, {}, {}, {1175}, true},
      {"Error116", IDD_ERROR_116, {1224, 1225}, {}, {}, {1175}, true},
      {"Error117", IDD_ERROR_117, {1206, 1207, 1208}, {}, {}, {1175}, true},
  };
  return table;
}

class Templates : public testing::TestWithParam<TemplateCase> {};

TEST_P(Templates, HoldTheirControlsInTheirStates) {
  const TemplateCase& page = GetParam();
  Template dialog(page.id);
  ASSERT_NE(dialog.window(), nullptr);
  for (int control : page.controls) {
    EXPECT_NE(GetDlgItem(dialog.window(), control), nullptr) << control;
  }
  // Button IDs are checked separately because some rows, such as Confirm and Ready, list 1221, 1
  // and 2 only in buttonRow.
  for (int control : page.buttonRow) {
    EXPECT_NE(GetDlgItem(dialog.window(), control), nullptr) << control;
  }
  auto listed = [](const std::vector<int>& list, int control) {
    for (int item : list) {
      if (item == control) return true;
    }
    return false;
  };
  // Every child is checked, not only listed ones. A child missing from hidden must be visible, and
  // one missing from disabled must be enabled.
  for (HWND child = GetWindow(dialog.window(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const int control = GetDlgCtrlID(child);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    EXPECT_EQ((style & WS_VISIBLE) == 0, listed(page.hidden, control)) << control;
    EXPECT_EQ((style & WS_DISABLED) != 0, listed(page.disabled, control)) << control;
  }
  const LONG pageStyle = GetWindowLongA(dialog.window(), GWL_STYLE);
  // WS_CAPTION is two bits (WS_BORDER and WS_DLGFRAME), so both must be set for a title bar.
  EXPECT_EQ((pageStyle & WS_CAPTION) == WS_CAPTION, page.captioned);
}

// The banner's right edge on a page, in client pixels.
LONG bannerRight() {
  // The width comes from the bitmap itself. If loading fails, info stays zeroed and the result is
  // kBannerX, which the ASSERT_GT in the banner test catches.
  HBITMAP banner = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_BANNER));
  BITMAP info{};
  GetObjectA(banner, sizeof info, &info);
  DeleteObject(banner);
  return vk::kBannerX + info.bmWidth;
}

// A separate suite, so that only the captioned pages from bannerCases get the layout checks.
class BannerTemplates : public Templates {};

// In pixels: the banner is drawn in pixels, the controls placed in dialog
// units of the page's font (the Error 116 page's System font is wider).
TEST_P(BannerTemplates, KeepTheBannerColumnFreeAndButtonsBottomRight) {
  const TemplateCase& page = GetParam();
  Template dialog(page.id);
  ASSERT_NE(dialog.window(), nullptr);
  const LONG banner = bannerRight();
  ASSERT_GT(banner, vk::kBannerX);
  RECT client{};
  GetClientRect(dialog.window(), &client);
  for (HWND child = GetWindow(dialog.window(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    // Each child must start at or to the right of the banner's edge, so nothing overlaps the
    // banner column.
    EXPECT_GE(dialog.rectOf(GetDlgCtrlID(child)).left, banner) << GetDlgCtrlID(child);
  }
  // The first listed control stands for the text column and must start within 16 px of the banner,
  // not merely to the right of it.
  EXPECT_LE(dialog.rectOf(page.controls.front()).left, banner + kColumnGapLimitPx)
      << "the text column stands apart from the banner";
  // Starting at 0 lets the first button stand anywhere. Each next one must start strictly to the
  // right of where the previous one ended.
  LONG previousRight = 0;
  for (int button : page.buttonRow) {
    const RECT rect = dialog.rectOf(button);
    EXPECT_GT(rect.left, previousRight) << button;
    // Buttons must sit below three quarters of the client height. With a 300 px tall client area,
    // a button's top must exceed 225.
    EXPECT_GT(rect.top, client.bottom * 3 / 4) << button;
    previousRight = rect.right;
  }
  // The last button must end in the rightmost tenth. With a 500 px wide client area, its right
  // edge must pass 450. An empty row leaves 0 and fails.
  EXPECT_GT(previousRight, client.right * 9 / 10);
}

// The case name becomes the test's suffix, as in
// Pages/Templates.HoldTheirControlsInTheirStates/Welcome.
std::string caseName(const testing::TestParamInfo<TemplateCase>& info) {
  return info.param.name;
}

// Drops the uncaptioned WaitBox and Progress rows, so they get no banner checks.
std::vector<TemplateCase> bannerCases() {
  std::vector<TemplateCase> captioned;
  for (const TemplateCase& page : cases()) {
    if (page.captioned) captioned.push_back(page);
  }
  return captioned;
}

INSTANTIATE_TEST_SUITE_P(Pages, Templates, testing::ValuesIn(cases()), caseName);
INSTANTIATE_TEST_SUITE_P(Pages, BannerTemplates, testing::ValuesIn(bannerCases()), caseName);

TEST(ProgressTemplate, PlacesItsControlsWhereTheDesignSays) {
  struct Placement {
    int control;
    int left, top, width, height;
  };
  Template dialog(IDD_PROGRESS);
  ASSERT_NE(dialog.window(), nullptr);
  for (const Placement& place : {Placement{1020, 14, 19, 281, 13}, Placement{1023, 299, 21, 13, 11},
                                 Placement{1043, 14, 35, 323, 15}, Placement{1131, 14, 52, 324, 16},
                                 Placement{1132, 14, 69, 324, 15}}) {
    // Design values are in dialog units. units converts them with the page's own font, so the
    // comparison in pixels is exact.
    const RECT want = dialog.units(place.left, place.top, place.width, place.height);
    const RECT got = dialog.rectOf(place.control);
    EXPECT_EQ(got.left, want.left) << place.control;
    EXPECT_EQ(got.top, want.top) << place.control;
    EXPECT_EQ(got.right, want.right) << place.control;
    EXPECT_EQ(got.bottom, want.bottom) << place.control;
  }
  // The percentage control is created holding the text 0.
  char percent[8] = {};
  GetDlgItemTextA(dialog.window(), 1023, percent, sizeof percent);
  EXPECT_STREQ(percent, "0");
}

TEST(PageFonts, ArialEightExceptError116InSystem) {
  // Error 116 is included as the one page whose font differs, and the other three stand for the
  // templates in Arial.
  for (int id : {IDD_WELCOME, IDD_ERROR_101, IDD_PROGRESS, IDD_ERROR_116}) {
    Template dialog(id);
    ASSERT_NE(dialog.window(), nullptr);
    LOGFONTA font{};
    // The page's font comes from WM_GETFONT, and its LOGFONT gives the face name compared here.
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(dialog.window(), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, id == IDD_ERROR_116 ? "System" : "Arial") << id;
  }
}

}  // namespace
