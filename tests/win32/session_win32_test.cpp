// The device session on the real Windows seams: the resume record in the
// registry, ActiveSync's stand-in programs stopped by name and by window
// title, and its connection manager started again from App Paths.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "flash/ui_seam.h"
#include "flash/wizard_state.h"
#include "platform/clock.h"
#include "platform/win32/rapi_library.h"
#include "platform/win32/registry_settings.h"
#include "session/device_session.h"
#include "win32/child_process.h"
#include "win32/idle_programs.h"
#include "win32/registry_fixture.h"
#include "win32/scratch_directory.h"
#include "win32/time_limit.h"

namespace vk {
namespace {

using test::eventually;
using test::inQuotes;
using test::kEndLimitMs;
using test::lowered;
using test::regAdd;
using test::regKeyExists;
using test::regQuery;
using test::RunningChild;

// SetUp passes this to setTimeScale after saving the current scale. TearDown restores the saved
// scale for later tests.
constexpr double kTimeScale = 0.01;
constexpr const char* kPreviousImage = "C:\\images\\previous.nbf";
constexpr const char* kSettingsKey = "Software\\VkFlashUtility";
// Tests overwrite CurrentVersion here. RegistryTextBackup puts the old text back when it leaves
// scope.
constexpr const char* kWindowsVersionKey = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kManagerPathKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WCESCOMM.EXE";

class Win32Session : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(root_.key(), nullptr);
    ASSERT_TRUE(scratch_.valid());
    savedScale_ = timeScale();
    setTimeScale(kTimeScale);
    // imagePath is preset so that load cases can show it left unchanged.
    state_.imagePath = kPreviousImage;
  }
  void TearDown() override { setTimeScale(savedScale_); }

  std::string settingsKey() const { return root_.regPath(kSettingsKey); }

  // Copies the idle program into the scratch folder under the given name. EXPECT is used because
  // an ASSERT cannot return a value, and the path is returned either way.
  std::string program(const std::string& name) {
    EXPECT_TRUE(scratch_.addCopy(name, test::idleProgramPath()));
    return scratch_.pathOf(name);
  }

  test::TimeLimit limit_{std::chrono::seconds(120)};
  test::ScratchRegistryRoot root_;
  test::ScratchDirectory scratch_;
  // The store is rooted at the scratch registry root, so saves never touch the user's real key.
  std::unique_ptr<SettingsStore> store_ = win32::makeRegistrySettingsStore(root_.key());
  std::unique_ptr<ProcessControl> processes_ = makePlatformProcessControl();
  std::unique_ptr<RemoteApi> rapi_ = win32::makeLibraryRemoteApi("vk-no-such-rapi.dll");
  SilentUi ui_;
  WizardState state_;
  // session_ is declared after everything it references, so those members are built before it and
  // destroyed after it.
  DeviceSession session_{*rapi_, *store_, *processes_, ui_, state_};
  double savedScale_ = 1.0;
};

TEST_F(Win32Session, SavedRecordIsWhatRegShows) {
  state_.device.setModelId("Zq Lumo q7150");
  state_.device.setLanguageCode("ENG");
  state_.device.setRomVersion("1.00.00");
  state_.languageDisplayName = "English";
  state_.serialLink = false;
  state_.imagePath = "C:\\images\\rom.nbf";
  // With serialLink false, the save is expected to write USB as 1.
  session_.saveFlashSettings();
  const std::vector<std::tuple<const char*, const char*, std::string>> expected = {
      {"Flash", "REG_DWORD", "0x1"},
      {"Language", "REG_SZ", "English"},
      {"ModelID", "REG_SZ", "Zq Lumo q7150"},
      {"Lang", "REG_SZ", "ENG"},
      {"Version", "REG_SZ", "1.00.00"},
      {"USB", "REG_DWORD", "0x1"},
      {"FlashFile", "REG_SZ", "C:\\images\\rom.nbf"},
  };
  for (const auto& [name, type, data] : expected) {
    const test::RegValue value = regQuery(settingsKey(), name);
    ASSERT_TRUE(value.found) << name;
    EXPECT_EQ(value.type, type) << name;
    EXPECT_EQ(value.data, data) << name;
  }
  // imagePath is cleared so that the load has to restore it from FlashFile. The load returns 1
  // because Flash is 1.
  state_.imagePath.clear();
  EXPECT_EQ(session_.loadFlashSettings(), 1);
  EXPECT_EQ(state_.imagePath, "C:\\images\\rom.nbf");
}

// Values as reg.exe leaves them: a user's edit or another program's record.
struct StoredValue {
  std::string name;
  // type is reg.exe's type name, for example "REG_DWORD".
  const char* type;
  std::string data;
};

struct LoadCase {
  const char* label;
  std::vector<StoredValue> values;
  // flash is loadFlashSettings' expected result, and imagePath is the expected path after the
  // load.
  int flash;
  bool rememberedImage;
  std::string imagePath;
};

class Win32SessionLoad : public Win32Session, public testing::WithParamInterface<LoadCase> {};

TEST_P(Win32SessionLoad, ReadsWhatRegAdded) {
  const LoadCase& c = GetParam();
  for (const StoredValue& value : c.values) {
    // Each value is written with reg.exe before the load.
    ASSERT_TRUE(regAdd(settingsKey(), value.name, value.type, value.data)) << value.name;
  }
  EXPECT_EQ(session_.loadFlashSettings(), c.flash);
  EXPECT_EQ(state_.rememberedImage, c.rememberedImage);
  EXPECT_EQ(state_.imagePath, c.imagePath);
}

// "C:\" plus 256 characters makes 259; the second path makes 300.
const std::string kLongestPath = "C:\\" + std::string(256, 'p');  // 259 characters
const std::string kTooLongPath = "C:\\" + std::string(297, 'p');  // 300 characters

// The expected outcomes are as follows. A DWORD of 257 (bytes 01 01 00 00) loads as 1, while 2,
// the text "1" and an empty binary all load as 0. A lower-case-mixed name still counts. FlashFile
// alone sets rememberedImage without flash. A FlashFile over 260 bytes, or a 120-character name,
// is skipped while the Flash after it is still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, Win32SessionLoad,
    testing::Values(
        LoadCase{"NoKey", {}, 0, false, kPreviousImage},
        LoadCase{"Flash257ReadsAsOne", {{"Flash", "REG_DWORD", "257"}}, 1, false, kPreviousImage},
        LoadCase{"FlashTwo", {{"Flash", "REG_DWORD", "2"}}, 0, false, kPreviousImage},
        LoadCase{"FlashAsTextOne", {{"Flash", "REG_SZ", "1"}}, 0, false, kPreviousImage},
        LoadCase{"FlashEmptyBinary", {{"Flash", "REG_BINARY", ""}}, 0, false, kPreviousImage},
        LoadCase{"NameInAnyCase", {{"fLaSh", "REG_DWORD", "1"}}, 1, false, kPreviousImage},
        LoadCase{"FlashFileWithoutFlash",
                 {{"FlashFile", "REG_SZ", "D:\\rom.nbf"}},
                 0,
                 true,
                 "D:\\rom.nbf"},
        LoadCase{
            "LongestFlashFile", {{"FlashFile", "REG_SZ", kLongestPath}}, 0, true, kLongestPath},
        LoadCase{"FlashFileOver260BytesIsPassedOver",
                 {{"FlashFile", "REG_SZ", kTooLongPath}, {"Flash", "REG_DWORD", "1"}},
                 1,
                 false,
                 kPreviousImage},
        LoadCase{"LongNameIsPassedOver",
                 {{std::string(120, 'n'), "REG_DWORD", "1"}, {"Flash", "REG_DWORD", "1"}},
                 1,
                 false,
                 kPreviousImage}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

// The first delete runs with no settings key present. It must leave the sibling value under
// Software in place.
TEST_F(Win32Session, DeleteOfAMissingKeyLeavesItsParent) {
  ASSERT_TRUE(regAdd(root_.regPath("Software"), "Keep", "REG_DWORD", "1"));
  session_.deleteFlashSettings();
  EXPECT_TRUE(regQuery(root_.regPath("Software"), "Keep").found);
  session_.saveFlashSettings();
  ASSERT_TRUE(regKeyExists(settingsKey()));
  session_.deleteFlashSettings();
  EXPECT_FALSE(regKeyExists(settingsKey()));
  // After the delete, a load finds nothing and returns 0.
  EXPECT_EQ(session_.loadFlashSettings(), 0);
}

// The desktop's Windows version picks the way processes are found.
class Win32SessionStop : public Win32Session, public testing::WithParamInterface<const char*> {};

TEST_P(Win32SessionStop, StopsTheFirstProgramOfThatNameOnly) {
  const test::RegistryTextBackup version(kWindowsVersionKey, "CurrentVersion");
  ASSERT_TRUE(version.saved());
  // The parameter "5.1" or "6.1" chooses the process-listing route. The suite names map them to
  // Psapi and Toolhelp.
  ASSERT_TRUE(regAdd(kWindowsVersionKey, "CurrentVersion", "REG_SZ", GetParam()));
  // Both children are the same idle program copied under different names. Only wcescomm.exe may be
  // stopped.
  RunningChild communication(program("wcescomm.exe"));
  RunningChild manager(program("wcesmgr.exe"));
  ASSERT_TRUE(communication.started() && manager.started());
  // The process must be listed with its name before it can be found by it.
  ASSERT_TRUE(eventually([&] {
    const auto entries = processes_->listProcesses(ProcessListing::psapi);
    for (const ProcessEntry& entry : entries.value_or(std::vector<ProcessEntry>{})) {
      if (entry.id == communication.id() && !entry.imageName.empty()) return true;
    }
    return false;
  }));
  // The name is given in upper case while the file's name is lower case.
  session_.terminateProcessByImageName("WCESCOMM.EXE");
  ASSERT_TRUE(communication.endsWithin(kEndLimitMs));
  // Exit code 0 is expected.
  EXPECT_EQ(communication.exitCode(), 0u);
  EXPECT_TRUE(manager.running());
}

INSTANTIATE_TEST_SUITE_P(Families, Win32SessionStop, testing::Values("5.1", "6.1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == '5' ? "Psapi" : "Toolhelp");
                         });

TEST_F(Win32Session, OnNt4BothWindowsAreStoppedByTitle) {
  const test::RegistryTextBackup version(kWindowsVersionKey, "CurrentVersion");
  ASSERT_TRUE(version.saved());
  // With version "4.0", programs are stopped by window title instead.
  ASSERT_TRUE(regAdd(kWindowsVersionKey, "CurrentVersion", "REG_SZ", "4.0"));
  RunningChild manager(inQuotes(program("dccman.exe")) + " --window DccMan");
  RunningChild thunk(inQuotes(program("thunk.exe")) + " --window " +
                     inQuotes("WCES Manager Thunk Window"));
  // "DccManager" merely starts with "DccMan", and this window must survive, so the title must
  // match exactly.
  RunningChild other(inQuotes(program("other.exe")) + " --window DccManager");
  ASSERT_TRUE(manager.started() && thunk.started() && other.started());
  const auto shows = [&](const RunningChild& child, const std::string& title) {
    for (const WindowEntry& window : processes_->listTopLevelWindows()) {
      if (window.processId == child.id() && window.title == title) return true;
    }
    return false;
  };
  ASSERT_TRUE(eventually([&] {
    return shows(manager, "DccMan") && shows(thunk, "WCES Manager Thunk Window") &&
           shows(other, "DccManager");
  })) << "the idle programs' windows did not appear (is there a display?)";
  session_.terminateProcessByImageName("wcescomm.exe");
  EXPECT_TRUE(manager.endsWithin(kEndLimitMs));
  EXPECT_TRUE(thunk.endsWithin(kEndLimitMs));
  EXPECT_TRUE(other.running());
}

TEST_F(Win32Session, RestartStartsTheRegisteredManager) {
  // RegistryKeyBackup saves the App Paths key to a file in the scratch folder and keeps it for the
  // duration of the test.
  const test::RegistryKeyBackup backup(kManagerPathKey, scratch_.pathOf("backup.reg"));
  const std::string path = program("vkrestart.exe");
  // The key's default value, given by the empty name, points at the idle program under a new name.
  ASSERT_TRUE(regAdd(kManagerPathKey, "", "REG_SZ", path));
  session_.restartActiveSync();
  const std::optional<uint32_t> started = test::waitForProcessNamed(*processes_, "vkrestart.exe");
  ASSERT_TRUE(started.has_value());
  // The started process is terminated so that it does not outlive the test.
  EXPECT_TRUE(processes_->terminate(*started));
}

}  // namespace
}  // namespace vk
