#include <gtest/gtest.h>

#include "session/session_fixture.h"

namespace vk::test {
namespace {

struct VersionCase {
  const char* name;
  std::optional<ActiveSyncVersion> version;
  bool accepted;
};

class VersionGate : public SessionTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionGate, AcceptsThreePointFiveAndLater) {
  processes.version = GetParam().version;
  EXPECT_EQ(session.checkActiveSyncVersion(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionGate,
                         ::testing::Values(VersionCase{"v3_5", ActiveSyncVersion{3, 5}, true},
                                           VersionCase{"v3_1", ActiveSyncVersion{3, 1}, false},
                                           VersionCase{"v4_0", ActiveSyncVersion{4, 0}, true},
                                           VersionCase{"v2_15", ActiveSyncVersion{2, 15}, true},
                                           VersionCase{"keyMissing", std::nullopt, false},
                                           VersionCase{"valuesMissing", ActiveSyncVersion{0, 0},
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FamilyCase {
  const char* name;
  std::optional<std::string> version;
  int family;
};

class WindowsFamilyTest : public SessionTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(WindowsFamilyTest, ClassifiesTheVersionText) {
  processes.windowsVersion = GetParam().version;
  EXPECT_EQ(session.getWindowsFamily(), GetParam().family);
}

INSTANTIATE_TEST_SUITE_P(Families, WindowsFamilyTest,
                         ::testing::Values(FamilyCase{"xp", "5.1", kFamilyNt5},
                                           FamilyCase{"nt4", "4.0", kFamilyNt4},
                                           FamilyCase{"nt351", "3.51", kFamilyNt4},
                                           FamilyCase{"both", "4.5.", kFamilyNt4},
                                           FamilyCase{"win7", "6.1", kFamilyOther},
                                           FamilyCase{"missing", std::nullopt, kFamilyOther}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, ImageNameMatchIsACaseBlindSubstringAndEndsOneProcess) {
  processes.windowsVersion = "5.1";
  processes.processes = std::vector<ProcessEntry>{
      {4, "C:\\WINDOWS\\system32\\smss.exe"},
      {17, "C:\\Program Files\\ActiveSync\\WCESCOMM.EXE"},
      {23, "D:\\other\\wcescomm.exe"},
  };
  std::string name = "WcesComm.exe";
  session.terminateProcessByImageName(name);
  EXPECT_EQ(name, "WcesComm.exe");  // the caller's text is left as it was
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"list psapi", "terminate 17"}));
}

TEST_F(SessionTest, ImageNameWithoutMatchEndsNothing) {
  processes.windowsVersion = "5.0";
  processes.processes = std::vector<ProcessEntry>{{4, "C:\\wcescomm.ex"}};
  session.terminateProcessByImageName("wcescomm.exe");
  EXPECT_TRUE(log.only("terminate").empty());
}

TEST_F(SessionTest, ToolhelpListsOnFamilyZeroAndAFailedListingDoesNothing) {
  processes.windowsVersion = std::nullopt;
  processes.processes = std::nullopt;
  session.terminateProcessByImageName("wcesmgr.exe");
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"list toolhelp"}));
}

TEST_F(SessionTest, StopActiveSyncEndsTheManagerThenTheCommunicationProcess) {
  processes.windowsVersion = "5.1";
  processes.processes =
      std::vector<ProcessEntry>{{30, "c:\\as\\wcescomm.exe"}, {31, "c:\\as\\wcesmgr.exe"}};
  uint64_t start = monotonicMs();
  session.stopActiveSync();
  uint64_t elapsed = monotonicMs() - start;
  EXPECT_EQ(log.only("terminate"), (std::vector<std::string>{"terminate 31", "terminate 30"}));
  // Three pauses of 1000 ms nominal.
  EXPECT_GE(elapsed, static_cast<uint64_t>(3000 * sessionTimeScale()) - 1);
}

TEST_F(SessionTest, OnNtFourEveryNameTargetsBothWindowsByTitle) {
  processes.windowsVersion = "4.0";
  processes.windows = {{5, "Untitled - Notepad"}, {8, "dccman"}, {9, "WCES Manager Thunk Window"}};
  session.stopActiveSync();
  EXPECT_EQ(log.only("list").size(), 4u);  // each window twice
  EXPECT_EQ(log.only("terminate"),
            (std::vector<std::string>{"terminate 8", "terminate 9", "terminate 8", "terminate 9"}));
}

TEST_F(SessionTest, WindowTitleMustMatchWholly) {
  processes.windows = {{3, "DccMan2"}, {4, "Dcc"}};
  session.terminateProcessByWindowTitle("DccMan");
  EXPECT_TRUE(log.only("terminate").empty());
}

TEST_F(SessionTest, RestartStartsTheRegisteredManagerOrNothing) {
  session.restartActiveSync();
  EXPECT_TRUE(log.only("start").empty());
  processes.managerPath = "C:\\Program Files\\ActiveSync\\WCESCOMM.EXE";
  session.restartActiveSync();
  EXPECT_EQ(log.only("start"),
            (std::vector<std::string>{"start C:\\Program Files\\ActiveSync\\WCESCOMM.EXE"}));
}

}  // namespace
}  // namespace vk::test
