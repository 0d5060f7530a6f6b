// The patch tool's whole run: the remote-API road through WriteArea, the
// direct road to a handheld already in its bootloader, Error 101 when
// nothing answers, who starts the wizard, and the connection setting.
#include "patch/patch_flow.h"

#include <fstream>
#include <map>

#include "native/engine_fixture.h"
#include "patch/connect_types.h"
#include "portable/image_test_support.h"
#include "session/session_fakes.h"

namespace vk::testing {
namespace {

class RecordingFrontEnd : public PatchFrontEnd {
 public:
  void showWaitBox() override { calls.push_back("wait box"); }
  void closeWaitBox() override { calls.push_back("close wait box"); }
  void showConnectionError() override { calls.push_back("error 101"); }
  void startWizard() override { calls.push_back("wizard"); }
  std::vector<std::string> calls;
};

class RecordingRegistry : public ConnectTypesRegistry {
 public:
  bool setUserDword(const std::string& subKey, const std::string& name, uint32_t value) override {
    if (subKey.find(kAdministratorSids[0]) != 0) return false;
    values[name] = value;
    return true;
  }
  std::map<std::string, uint32_t> values;
};

class PatchFlowTest : public EngineTest {
 protected:
  PatchRunResult run(RemoteApi& rapi, std::vector<PortChoice> ports) {
    std::ofstream(dir_ / "PatchLog.log") << "the previous run's log\r\n";
    PatchEnvironment environment{rapi,          settings_, processes_,     registry_,
                                 dir_.string(), ports,     makeSerialPort, PatchOptions{}};
    return runPatchFlow(environment, frontEnd_);
  }
  std::string logText() const {
    std::ifstream in(dir_ / "PatchLog.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  test::CallLog calls_;
  test::FakeRemoteApi offline_{calls_};
  test::MemorySettingsStore settings_;
  test::FakeProcessControl processes_{calls_};
  RecordingRegistry registry_;
  RecordingFrontEnd frontEnd_;
};

TEST_F(PatchFlowTest, NothingAnsweringShowsError101AndStartsNothing) {
  offline_.waitOutcome = ConnectionWait::timedOut;
  PatchRunResult result = run(offline_, {{(dir_ / "no-such-port").string(), LinkKind::usb}});
  EXPECT_EQ(result.outcome, PatchOutcome::noLink);
  EXPECT_FALSE(result.startWizard);
  EXPECT_EQ(frontEnd_.calls, (std::vector<std::string>{"wait box", "error 101", "close wait box"}));
  EXPECT_EQ(logText(), "");  // the old log is gone and nothing was checked
}

// ActiveSync answers but WriteArea does not bring up a bootloader (the
// library missing on the desktop, or it fails on the handheld): the same
// Error 101 page, at once, instead of a check over a dead link.
TEST_F(PatchFlowTest, RemoteApiRoadWithoutABootloaderShowsError101) {
  test::writeBytes((dir_ / "VkOrb_WriteJumpCode.dll").string(), std::vector<uint8_t>(300, 'V'));
  PatchRunResult result = run(offline_, {{(dir_ / "no-such-port").string(), LinkKind::usb}});
  EXPECT_EQ(result.outcome, PatchOutcome::noLink);
  EXPECT_FALSE(result.startWizard);
  EXPECT_EQ(frontEnd_.calls, (std::vector<std::string>{"wait box", "error 101", "close wait box"}));
  EXPECT_EQ(logText(), "");  // no check ran
  // The road through ActiveSync: WriteArea ran, and the switch did not work.
  EXPECT_EQ(calls_.only("invoke"),
            (std::vector<std::string>{"invoke VkOrb_WriteJumpCode.dll WriteArea 76"}));
}

struct SettingCase {
  const char* name;
  LinkKind kind;
  const char* windowsVersion;
  bool written;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
  *os << c.name;
}

class PatchDirectRoad : public PatchFlowTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(PatchDirectRoad, LeavesTheWizardToTheEndStepAndWritesTheSettingOnlyOnNt4Serial) {
  offline_.waitOutcome = ConnectionWait::timedOut;
  processes_.windowsVersion = GetParam().windowsVersion;
  startSim();
  PatchRunResult result = run(offline_, {{sim_->portPath(), GetParam().kind}});
  EXPECT_EQ(result.outcome, PatchOutcome::same);
  EXPECT_TRUE(result.startWizard);
  EXPECT_EQ(frontEnd_.calls, (std::vector<std::string>{"wait box", "close wait box"}));
  EXPECT_EQ(registry_.values.count("ConnectTypesAllowed"), GetParam().written ? 1u : 0u);
  EXPECT_NE(logText().find("Same..."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Patch, PatchDirectRoad,
                         ::testing::Values(SettingCase{"Nt4Serial", LinkKind::serial, "4.0", true},
                                           SettingCase{"Nt4Usb", LinkKind::usb, "4.0", false},
                                           SettingCase{"XpSerial", LinkKind::serial, "5.1",
                                                       false}));

TEST_F(PatchFlowTest, RemoteApiRoadSwitchesTheHandheldAndTheRepairStartsTheWizardOnce) {
  sim::SimConfig config = simConfig();
  config.identityRecord = "Lumo 7150 WBT ENG";
  config.oemLanguage = "JPN";
  config.os.enabled = true;
  startSim(config);
  test::writeBytes((dir_ / "VkOrb_WriteJumpCode.dll").string(), std::vector<uint8_t>(300, 'V'));
  std::unique_ptr<RemoteApi> rapi =
      makePlatformRemoteApi("127.0.0.1:" + std::to_string(sim_->rapiPort()));
  PatchRunResult result = run(*rapi, {{sim_->portPath(), LinkKind::usb}});
  EXPECT_TRUE(sim_->inBootloader());
  EXPECT_EQ(result.outcome, PatchOutcome::repaired);
  EXPECT_FALSE(result.startWizard);  // already started by the repair
  EXPECT_EQ(frontEnd_.calls, (std::vector<std::string>{"wait box", "wizard", "close wait box"}));
  std::vector<uint8_t> record = sim_->flashBytes(0x22800, 17);
  EXPECT_EQ(std::string(record.begin(), record.end()), "Lumo 7150 WBT JPN");
}

}  // namespace
}  // namespace vk::testing
