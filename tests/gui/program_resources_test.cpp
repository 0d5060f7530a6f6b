// The pictures, version and manifest that both programs carry.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "resource_reading.h"
#include "resources/common/page_ids.h"

namespace {

using vk::test::self;

// Sizes come from the stored BITMAPINFOHEADER, so a positive height also requires a bottom-up
// bitmap.
TEST(Pictures, BannerCradleAndHandheldAre24BitOfTheirSizes) {
  struct Expected {
    int id;
    LONG width;
    LONG height;
  };
  for (const Expected& picture : {Expected{IDB_BANNER, 247, 326}, Expected{IDB_CRADLE, 120, 90},
                                  Expected{IDB_HANDHELD, 120, 90}}) {
    const BITMAPINFOHEADER* header = vk::test::bitmapHeader(picture.id);
    ASSERT_NE(header, nullptr) << picture.id;
    EXPECT_EQ(header->biWidth, picture.width);
    EXPECT_EQ(header->biHeight, picture.height);
    EXPECT_EQ(header->biBitCount, 24);
  }
  // Type 14 is RT_GROUP_ICON, and the program icon is only checked for being present.
  EXPECT_NE(FindResourceA(self(), MAKEINTRESOURCEA(IDI_PROGRAM), MAKEINTRESOURCEA(14)), nullptr);
}

TEST(ProgramResources, CarryVersionAndCommonControls6Manifest) {
  // Type 16 is RT_VERSION, and type 24 in manifestText is RT_MANIFEST, both under ID 1.
  EXPECT_NE(FindResourceA(self(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16)), nullptr);
  const std::string text = vk::test::manifestText();
  // The search is literal, so the manifest must spell the name, the quotes and the version exactly
  // this way. An absent manifest gives an empty text and fails here.
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  // Only the element's presence is checked, not its value.
  EXPECT_NE(text.find("<dpiAware"), std::string::npos);
}

}  // namespace
