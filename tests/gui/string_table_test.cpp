// The rules every program's string table keeps: exactly the IDs of the
// table, and every text with a form in the program's ANSI code page
// (VK_TEST_CODE_PAGE: 950 for the wizard, 936 for the patch tool) that is
// what the program loads.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resource_reading.h"
#include "wizard/string_ids.h"

namespace {

using vk::test::loadWide;

constexpr int kFirstStringId = 11010;
constexpr int kLastStringId = 11192;
constexpr size_t kStringsInTable = 138;
constexpr UINT kProgramCodePage = VK_TEST_CODE_PAGE;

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

TEST(StringTable, EveryTextHasAnAnsiFormUnderTheProgramsCodePage) {
  if (GetACP() != kProgramCodePage) GTEST_SKIP() << "the desktop's code page is " << GetACP();
  for (int id = kFirstStringId; id <= kLastStringId; ++id) {
    std::wstring text;
    if (!loadWide(id, &text)) continue;
    bool lossy = false;
    const std::string ansi = vk::test::ansiOf(text, kProgramCodePage, &lossy);
    EXPECT_FALSE(lossy) << id;
    EXPECT_EQ(vk::test::loadAnsi(id), ansi) << id;
  }
}

}  // namespace
