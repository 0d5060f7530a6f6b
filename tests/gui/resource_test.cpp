// The wizard's resources as the program carries them: the string table
// (every ID, the quoted texts, their ANSI form under code page 950), the
// templates' controls and arrangement, the pictures, version and manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/common/page_ids.h"
#include "wizard/string_ids.h"

namespace {

constexpr int kFirstStringId = 11010;
constexpr int kLastStringId = 11192;
constexpr size_t kStringsInTable = 138;
constexpr UINT kBig5CodePage = 950;

HINSTANCE self() {
  return GetModuleHandleA(nullptr);
}

std::wstring wide(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
  text.resize(static_cast<size_t>(length - 1));
  return text;
}

// The string as stored (UTF-16), or nothing when the table lacks it.
bool loadWide(int id, std::wstring* text) {
  const wchar_t* data = nullptr;
  const int length = LoadStringW(self(), static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&data), 0);
  if (length <= 0) return false;
  text->assign(data, static_cast<size_t>(length));
  return true;
}

TEST(StringTable, HoldsExactlyTheLoadedAndUnloadedIds) {
  std::vector<int> expected;
  for (const vk::StringSlot& slot : vk::kLoadedStrings) expected.push_back(slot.id);
  expected.insert(expected.end(), vk::kUnloadedStrings.begin(), vk::kUnloadedStrings.end());
  for (int missing : vk::kLoadedWithoutString) {
    expected.erase(std::remove(expected.begin(), expected.end(), missing), expected.end());
  }
  std::vector<int> present;
  std::wstring text;
  for (int id = kFirstStringId; id <= kLastStringId; ++id) {
    if (loadWide(id, &text)) present.push_back(id);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(present, expected);
  EXPECT_EQ(present.size(), kStringsInTable);
}

struct QuotedText {
  int id;
  const char* text;
};

// Texts the program must carry word for word.
const QuotedText kQuoted[] = {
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

TEST(StringTable, QuotedTextsAreExact) {
  for (const QuotedText& quoted : kQuoted) {
    std::wstring text;
    ASSERT_TRUE(loadWide(quoted.id, &text)) << quoted.id;
    EXPECT_EQ(text, wide(quoted.text)) << quoted.id;
  }
}

TEST(StringTable, WarningBeginsWithFifteenBlanks) {
  std::wstring text;
  ASSERT_TRUE(loadWide(vk::kStrWelcomeWarning, &text));
  EXPECT_EQ(text.find_first_not_of(L' '), 15u);
}

TEST(StringTable, ReadyEstimatesAreOneText) {
  std::wstring first, other;
  ASSERT_TRUE(loadWide(vk::kStrReadyEstimateWesternSerial, &first));
  for (int id :
       {vk::kStrReadyEstimateWesternUsb, vk::kStrReadyEstimateSerial, vk::kStrReadyEstimateUsb}) {
    ASSERT_TRUE(loadWide(id, &other));
    EXPECT_EQ(other, first) << id;
  }
}

TEST(StringTable, EveryTextHasAnAnsiFormUnderCodePage950) {
  if (GetACP() != kBig5CodePage) GTEST_SKIP() << "the desktop's code page is " << GetACP();
  for (int id = kFirstStringId; id <= kLastStringId; ++id) {
    std::wstring text;
    if (!loadWide(id, &text)) continue;
    BOOL lossy = FALSE;
    char ansi[2048] = {};
    const int length =
        WideCharToMultiByte(kBig5CodePage, 0, text.c_str(), static_cast<int>(text.size()), ansi,
                            sizeof ansi - 1, nullptr, &lossy);
    EXPECT_FALSE(lossy) << id;
    char loaded[2048] = {};
    LoadStringA(self(), static_cast<UINT>(id), loaded, sizeof loaded);
    EXPECT_EQ(std::string(loaded), std::string(ansi, static_cast<size_t>(length))) << id;
  }
}

TEST(Pictures, BannerAndCradleAre24BitOfTheirSizes) {
  struct Expected {
    int id;
    LONG width;
    LONG height;
  };
  for (const Expected& picture : {Expected{IDB_BANNER, 247, 326}, Expected{IDB_CRADLE, 120, 90}}) {
    HRSRC found = FindResourceA(self(), MAKEINTRESOURCEA(picture.id), MAKEINTRESOURCEA(2));
    ASSERT_NE(found, nullptr) << picture.id;
    const auto* header =
        static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(self(), found)));
    EXPECT_EQ(header->biWidth, picture.width);
    EXPECT_EQ(header->biHeight, picture.height);
    EXPECT_EQ(header->biBitCount, 24);
  }
  EXPECT_NE(FindResourceA(self(), MAKEINTRESOURCEA(IDI_PROGRAM), MAKEINTRESOURCEA(14)), nullptr);
}

TEST(ProgramResources, CarryVersionAndCommonControls6Manifest) {
  EXPECT_NE(FindResourceA(self(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16)), nullptr);
  HRSRC manifest = FindResourceA(self(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(self(), manifest))),
                         SizeofResource(self(), manifest));
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_NE(text.find("<dpiAware"), std::string::npos);
}

}  // namespace
