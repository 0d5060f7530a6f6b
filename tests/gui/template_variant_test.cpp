// Where the two programs' copies of the page templates differ: the
// language they are stored under, the Wait box's text alignment and the
// place of the Error 113 page's steps (VK_TEST_SIMPLIFIED_PAGES: the patch
// tool's copy).
#include <gtest/gtest.h>
#include <windows.h>

#include "resources/common/page_ids.h"
#include "template_reading.h"

namespace {

using vk::test::Template;

struct TemplateVariant {
  WORD language;
  LONG waitTextAlignment;
  RECT error113Steps;  // left, top, width, height in dialog units
};

#ifdef VK_TEST_SIMPLIFIED_PAGES
constexpr TemplateVariant kVariant{
    MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SS_LEFT, {177, 134, 251, 56}};
#else
constexpr TemplateVariant kVariant{
    MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), SS_CENTER, {175, 144, 245, 52}};
#endif

TEST(TemplateVariant, PagesAndPicturesAreStoredUnderTheProgramsLanguage) {
  for (int page : {IDD_WAIT_BOX, IDD_ERROR_101, IDD_ERROR_113, IDD_WELCOME}) {
    EXPECT_NE(
        FindResourceExA(nullptr, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(page), kVariant.language),
        nullptr)
        << page;
  }
  for (int picture : {IDB_BANNER, IDB_CRADLE, IDB_HANDHELD}) {
    EXPECT_NE(
        FindResourceExA(nullptr, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(picture), kVariant.language),
        nullptr)
        << picture;
  }
}

TEST(TemplateVariant, WaitBoxTextHasTheProgramsAlignment) {
  Template box(IDD_WAIT_BOX);
  ASSERT_NE(box.window(), nullptr);
  EXPECT_EQ(box.style(IDC_WAIT_TEXT) & SS_TYPEMASK, kVariant.waitTextAlignment);
}

TEST(TemplateVariant, Error113StepsStandInTheProgramsPlace) {
  Template page(IDD_ERROR_113);
  ASSERT_NE(page.window(), nullptr);
  const RECT& place = kVariant.error113Steps;
  const RECT expected = page.units(place.left, place.top, place.right, place.bottom);
  const RECT actual = page.rectOf(IDC_E113_STEPS);
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

}  // namespace
