// The patch tool's own strings: the six texts it shows, word for word, the
// Wait box text's blanks and the Ready page estimates of its table.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "resource_reading.h"
#include "wizard/string_ids.h"

namespace {

using vk::test::loadWide;

// Blanks before each line of the Wait box text; the quoted entry for 11057 below carries the same
// thirty on both of its lines.
constexpr size_t kWaitTextIndent = 30;

// Each entry is loaded as stored (UTF-16) and compared with its UTF-8 text widened, so one changed
// character, blank or line break fails that ID.
const vk::test::QuotedText kQuoted[] = {
    {11057,
     "                              正在验证有关 Lumo Pocket PC 的信息。\n\n"
     "                              此过程最多可能需要 10 分钟时间。请稍候..."},
    {11035, "ZQ Lumo ROM 更新实用程序 2.3.4"},
    {11075, "错误 101：连接错误"},
    {11116,
     "ROM 更新实用程序无法连接到您的 Lumo Pocket PC。请检查您的\n"
     "USB/串行支座/电缆在 PC 和 Lumo Pocket PC 之间是否正确连接。\n\n\n"
     "请检查以下事项并重新开始更新过程：\n\n"
     "   1. Lumo Pocket PC 已连接到 USB/串行支座/电缆。\n\n"
     "   2. USB/串行支座/电缆已连接到 PC。"},
    {11074, "单击“退出”以退出。"},
    {11048, "退出"},
    {11181, "1"},
};

// An ID missing from the table stops only expectQuoted for that entry, and the loop goes on with
// the rest.
TEST(PatchStringTable, QuotedTextsAreExact) {
  for (const vk::test::QuotedText& quoted : kQuoted) vk::test::expectQuoted(quoted);
}

TEST(PatchStringTable, WaitTextLinesBeginWithThirtyBlanks) {
  std::wstring text;
  ASSERT_TRUE(loadWide(vk::kStrWaitBox, &text));
  // Start of the last line. With no line break, rfind gives npos, the sum wraps to 0 and the first
  // line is checked twice.
  const size_t second = text.rfind(L'\n') + 1;
  EXPECT_EQ(text.find_first_not_of(L' '), kWaitTextIndent);
  EXPECT_EQ(text.find_first_not_of(L' ', second) - second, kWaitTextIndent);
}

// Unlike the wizard's table, where all four estimates are one text, here the Western serial
// estimate stands alone and the other three equal the Western USB one.
TEST(PatchStringTable, FirstReadyEstimateDiffersFromTheOtherThree) {
  std::wstring first, other, usb;
  ASSERT_TRUE(loadWide(vk::kStrReadyEstimateWesternSerial, &first));
  ASSERT_TRUE(loadWide(vk::kStrReadyEstimateWesternUsb, &usb));
  EXPECT_NE(first, usb);
  for (int id : {vk::kStrReadyEstimateSerial, vk::kStrReadyEstimateUsb}) {
    ASSERT_TRUE(loadWide(id, &other));
    EXPECT_EQ(other, usb) << id;
  }
}

}  // namespace
