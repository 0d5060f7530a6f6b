/*
 * Tests ProcessControl on Windows with copies of the idle program renamed as the synchronisation
 * service's executables in a scratch directory: listing processes through toolhelp and through
 * psapi, ending one process, reading top-level windows, and reading versions and the manager path
 * from the registry. New processes and windows show up with a delay, so lookups are polled through
 * eventually. Tests that write a registry key hold a RegistryKeyBackup on it for the test's span,
 * and the missing-key test relies on the key being absent while that backup lives. Each test runs
 * under a 120-second TimeLimit.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_control.h"
#include "win32/child_process.h"
#include "win32/idle_programs.h"
#include "win32/registry_fixture.h"
#include "win32/scratch_directory.h"
#include "win32/time_limit.h"

namespace vk {
namespace {

using test::eventually;
using test::idleProgramPath;
using test::kEndLimitMs;
using test::lowered;
using test::regAdd;
using test::RegistryKeyBackup;
using test::regQuery;
using test::RunningChild;
using test::ScratchDirectory;

// Keys use the HKLM abbreviation, the form regAdd and regQuery take.
constexpr const char* kActiveSyncKey = "HKLM\\SOFTWARE\\Microsoft\\Windows CE Services";
constexpr const char* kManagerPathKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WCESCOMM.EXE";
constexpr const char* kWindowsVersionKey = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

bool endsWith(const std::string& text, const std::string& end) {
  // The size check comes first so that text.size() - end.size() cannot wrap below zero.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class Win32Processes : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.valid());
    ASSERT_NE(control_, nullptr);
  }

  // A copy of the idle program under `name` in the scratch directory.
  std::string program(const std::string& name) {
    // EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a function that
    // returns a value; a failed copy still returns the path, and starting the child then fails.
    EXPECT_TRUE(scratch_.addCopy(name, idleProgramPath())) << idleProgramPath();
    return scratch_.pathOf(name);
  }

  std::optional<ProcessEntry> listed(ProcessListing how, DWORD id) {
    const auto entries = control_->listProcesses(how);
    if (!entries) return std::nullopt;
    for (const ProcessEntry& entry : *entries) {
      // An entry with an empty image name counts as not listed, so eventually keeps polling.
      if (entry.id == id && !entry.imageName.empty()) return entry;
    }
    return std::nullopt;
  }

  test::TimeLimit limit_{std::chrono::seconds(120)};
  ScratchDirectory scratch_;
  // Made fresh for each test; SetUp fails the test when the factory gives null.
  std::unique_ptr<ProcessControl> control_ = makePlatformProcessControl();
};

TEST_F(Win32Processes, ToolhelpListsTheExecutableName) {
  RunningChild child(program("wcescomm.exe"));
  ASSERT_TRUE(child.started());
  std::optional<ProcessEntry> entry;
  ASSERT_TRUE(eventually(
      [&] { return (entry = listed(ProcessListing::toolhelp, child.id())).has_value(); }));
  EXPECT_EQ(lowered(entry->imageName), "wcescomm.exe");
}

TEST_F(Win32Processes, PsapiListsTheFirstModulesFullPath) {
  RunningChild child(program("wcescomm.exe"));
  ASSERT_TRUE(child.started());
  std::optional<ProcessEntry> entry;
  ASSERT_TRUE(
      eventually([&] { return (entry = listed(ProcessListing::psapi, child.id())).has_value(); }));
  // Only the end is compared, with case lowered on both sides, since the reported full path may
  // begin differently from the scratch path.
  EXPECT_TRUE(endsWith(lowered(entry->imageName), lowered(scratch_.pathOf("wcescomm.exe"))))
      << entry->imageName;
}

TEST_F(Win32Processes, TerminateEndsOnlyThatProcessWithExitCodeZero) {
  RunningChild target(program("wcescomm.exe"));
  RunningChild other(program("wcesother.exe"));
  ASSERT_TRUE(target.started() && other.started());
  EXPECT_TRUE(control_->terminate(target.id()));
  ASSERT_TRUE(target.endsWithin(kEndLimitMs));
  // Exit code 0 tells the termination apart from the idle program ending by itself after a minute,
  // which gives 3.
  EXPECT_EQ(target.exitCode(), 0u);
  EXPECT_TRUE(other.running());
}

TEST_F(Win32Processes, TopLevelWindowsCarryTheirTitleAndOwner) {
  const std::string longTitle(120, 't');
  // The program path is quoted because the scratch path may contain spaces.
  RunningChild manager(test::inQuotes(program("dccman.exe")) + " --window DccMan");
  RunningChild verbose(test::inQuotes(program("verbose.exe")) + " --window " + longTitle);
  ASSERT_TRUE(manager.started() && verbose.started());
  // Each program may own more windows than its own (an input method's, say).
  const auto shows = [&](DWORD id, const std::string& title) {
    for (const WindowEntry& window : control_->listTopLevelWindows()) {
      if (window.processId == id && window.title == title) return true;
    }
    return false;
  };
  ASSERT_TRUE(eventually([&] { return shows(manager.id(), "DccMan"); }))
      << "no window of the idle programs (is there a display?)";
  // At most 100 characters of a title are read.
  EXPECT_TRUE(eventually([&] { return shows(verbose.id(), std::string(100, 't')); }));
}

struct VersionCase {
  const char* label;
  // Each value name maps to the registry type and data text that regAdd takes.
  std::vector<std::pair<const char*, std::pair<const char*, const char*>>> values;
  uint32_t major;
  uint32_t minor;
};

class Win32ActiveSyncVersion : public Win32Processes,
                               public testing::WithParamInterface<VersionCase> {};

TEST_P(Win32ActiveSyncVersion, ReadsOnlyWholeNumbers) {
  const RegistryKeyBackup backup(kActiveSyncKey, scratch_.pathOf("backup.reg"));
  for (const auto& [name, typed] : GetParam().values) {
    ASSERT_TRUE(regAdd(kActiveSyncKey, name, typed.first, typed.second)) << name;
  }
  const std::optional<ActiveSyncVersion> version = control_->activeSyncVersion();
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->major, GetParam().major);
  EXPECT_EQ(version->minor, GetParam().minor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Win32ActiveSyncVersion,
    testing::Values(
        VersionCase{"V35",
                    {{"MajorVersion", {"REG_DWORD", "3"}}, {"MinorVersion", {"REG_DWORD", "5"}}},
                    3,
                    5},
        VersionCase{"V40",
                    {{"MajorVersion", {"REG_DWORD", "4"}}, {"MinorVersion", {"REG_DWORD", "0"}}},
                    4,
                    0},
        VersionCase{"MinorMissing", {{"MajorVersion", {"REG_DWORD", "3"}}}, 3, 0},
        VersionCase{"NeitherValue", {{"Other", {"REG_DWORD", "4"}}}, 0, 0},
        VersionCase{"TextIsNoNumber",
                    {{"MajorVersion", {"REG_SZ", "3"}}, {"MinorVersion", {"REG_DWORD", "5"}}},
                    0,
                    5},
        VersionCase{"ShortBinaryIsNoNumber",
                    {{"MajorVersion", {"REG_BINARY", "03"}}, {"MinorVersion", {"REG_DWORD", "5"}}},
                    0,
                    5},
        VersionCase{
            "FourBinaryBytesAreNoNumber",
            {{"MajorVersion", {"REG_BINARY", "04000000"}}, {"MinorVersion", {"REG_DWORD", "1"}}},
            0,
            1}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.label); });

TEST_F(Win32Processes, NoActiveSyncKeyIsNoVersion) {
  const RegistryKeyBackup backup(kActiveSyncKey, scratch_.pathOf("backup.reg"));
  EXPECT_FALSE(control_->activeSyncVersion().has_value());
}

TEST_F(Win32Processes, WindowsVersionTextIsTheRegisteredOne) {
  // Compared with the registry's own value, so the test holds on any Windows version.
  const test::RegValue registered = regQuery(kWindowsVersionKey, "CurrentVersion");
  ASSERT_TRUE(registered.found);
  EXPECT_EQ(control_->windowsVersionText(), registered.data);
}

TEST_F(Win32Processes, ManagerPathIsTheAppPathsDefaultValue) {
  const RegistryKeyBackup backup(kManagerPathKey, scratch_.pathOf("backup.reg"));
  EXPECT_FALSE(control_->activeSyncManagerPath().has_value());
  const std::string path = program("wcescomm.exe");
  // The empty value name is the key's default value.
  ASSERT_TRUE(regAdd(kManagerPathKey, "", "REG_SZ", path));
  EXPECT_EQ(control_->activeSyncManagerPath(), path);
  // A value that does not fit the 256-byte buffer is no path.
  ASSERT_TRUE(regAdd(kManagerPathKey, "", "REG_SZ", "C:\\" + std::string(253, 'p')));
  EXPECT_FALSE(control_->activeSyncManagerPath().has_value());
}

TEST_F(Win32Processes, StartProgramRunsTheRegisteredManager) {
  const std::string path = program("vkrestart.exe");
  ASSERT_TRUE(control_->startProgram(path));
  // startProgram gives no process ID, so the started copy is found by its unique executable name
  // in the toolhelp listing.
  const std::optional<uint32_t> started = test::waitForProcessNamed(*control_, "vkrestart.exe");
  ASSERT_TRUE(started.has_value());
  // Ended here so the copy does not keep running for its full minute.
  EXPECT_TRUE(control_->terminate(*started));
}

TEST_F(Win32Processes, StartProgramOfAMissingFileFails) {
  EXPECT_FALSE(control_->startProgram(scratch_.pathOf("missing.exe")));
}

}  // namespace
}  // namespace vk
