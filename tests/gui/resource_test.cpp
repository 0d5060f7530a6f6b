// The wizard's own strings: the quoted texts and the rules of its table
// (string_table_test.cpp and program_resources_test.cpp hold what both
// programs' resources share).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "resource_reading.h"
#include "wizard/string_ids.h"

namespace {

using vk::test::loadWide;
using vk::test::wide;

// Texts the program must carry word for word.
const vk::test::QuotedText kQuoted[] = {
    {11035, "ZQ Lumo ROM 更新公用程式 1.7.7"},
    {11012, "下一步"},
    {11011, "取消"},
    {11065, "上一步"},
    {11048, "離開"},
    {11070, "完成"},
    {11042, "機型 ID："},
    {11043, "影像檔版本："},
    {11044, "語言："},
    {11013, "從："},
    {11014, "至："},
    {11099, "影像檔大小："},
    {11100, "Flash ROM 大小："},
    {11103, "MB"},
    {11166, "警告："},
    {11029, "警告 111：未插上電源變壓器"},
    {11047, "錯誤 100：不相容的影像檔"},
    {11050, "請至 ZQ 網站下載正確的 ROM 更新。\n\n按「離開」結束。"},
    {11075, "錯誤 101：連結錯誤"},
    {11076, "錯誤 102：影像檔總合檢查錯誤"},
    {11077, "錯誤 103：未找到 ROM 影像檔"},
    {11078, "錯誤 104：無法開啟 ROM 影像檔"},
    {11098, "錯誤 110：影像檔太大"},
    {11028, "錯誤 113：更新錯誤"},
    {11146, "錯誤 115：無效的 ACTIVESYNC 版本"},
    {11189, "錯誤 116：Lumo 識別有誤"},
    {11173, "錯誤 117：無效的機型 ID"},
    {11174, "您的 Lumo 機型必須是 Q7150 或更新的機型。請至 ZQ 網站下載\n相容的 ROM 更新公用程式。"},
    {11074, "按「離開」退出。"},
    {11082, "錯誤 105：開啟通訊埠失敗"},
    {11083, "錯誤 106：執行遠端通訊程式失敗"},
    {11084, "錯誤 107：系統無法備份目前的 ROM 影像檔"},
    {11088, "錯誤 109：無法備份目前的 ROM 影像檔"},
    {11101, "警告 112：您選取的檔案已經存在"},
    {11138, "英文"},
    {11139, "法文"},
    {11140, "德文"},
    {11141, "義大利文"},
    {11142, "西班牙文"},
    {11143, "繁體中文"},
    {11144, "簡體中文"},
    {11145, "日文"},
    {11181, "1"},
    {11191, "韓國"},
};

// Same check as the patch tool's test. IDs such as 11035, 11048 and 11075 hold other texts there,
// because loadWide reads the running executable's own table.
TEST(StringTable, QuotedTextsAreExact) {
  // Each failing entry reports its ID, and a failed load skips only that entry's comparison.
  for (const vk::test::QuotedText& quoted : kQuoted) vk::test::expectQuoted(quoted);
}

// Only the first line's leading blanks are counted. A text of nothing but blanks gives npos and
// fails.
TEST(StringTable, WarningBeginsWithFifteenBlanks) {
  std::wstring text;
  ASSERT_TRUE(loadWide(vk::kStrWelcomeWarning, &text));
  EXPECT_EQ(text.find_first_not_of(L' '), 15u);
}

// All four estimates must equal the Western serial one, whereas the patch tool's table keeps that
// one different.
TEST(StringTable, ReadyEstimatesAreOneText) {
  std::wstring first, other;
  ASSERT_TRUE(loadWide(vk::kStrReadyEstimateWesternSerial, &first));
  for (int id :
       {vk::kStrReadyEstimateWesternUsb, vk::kStrReadyEstimateSerial, vk::kStrReadyEstimateUsb}) {
    ASSERT_TRUE(loadWide(id, &other));
    // The ID is printed so that a failure names the estimate that differs.
    EXPECT_EQ(other, first) << id;
  }
}

}  // namespace
