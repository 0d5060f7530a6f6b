// The device session against the virtual handheld's operating system over
// the POSIX remote API: identity, power, clock, faults, and the switch into
// the bootloader that the link then finds.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "native/engine_fixture.h"
#include "platform/posix/wire_socket.h"
#include "platform/rapi_wire.h"
#include "portable/image_test_support.h"
#include "session/device_session.h"
#include "session/session_fakes.h"

namespace vk::testing {
namespace {

using test::CallLog;
using test::MemorySettingsStore;
using test::SessionUi;

class SessionSimTest : public EngineTest {
 protected:
  void startOs(sim::OsConfig os = {}) {
    os.enabled = true;
    sim::SimConfig config = simConfig();
    config.os = os;
    startSim(std::move(config));
    rapi_ = makePlatformRemoteApi("127.0.0.1:" + std::to_string(sim_->rapiPort()));
    state_.workDirectory = dir_.string();
    for (const char* library :
         {"GetDeviceData.dll", "SetSystemTime.dll", "VkOrb_WriteJumpCode.dll"}) {
      test::writeBytes((dir_ / library).string(), std::vector<uint8_t>(300, library[0]));
    }
    session_ = std::make_unique<DeviceSession>(*rapi_, store_, *processes_, ui_, state_);
  }

  // The main flow's road up to the identity: one init, then the probe.
  int probe(bool* bootloaderAsked = nullptr) {
    session_->requestConnection();
    DeviceProbeRoads roads;
    roads.bootloaderAnswers = [bootloaderAsked] {
      if (bootloaderAsked) *bootloaderAsked = true;
      return false;
    };
    return session_->probeDeviceConnection(roads);
  }

  std::unique_ptr<RemoteApi> rapi_;
  MemorySettingsStore store_;
  std::unique_ptr<ProcessControl> processes_ = makePlatformProcessControl();
  CallLog log_;
  SessionUi ui_{log_};
  std::unique_ptr<DeviceSession> session_;
};

TEST_F(SessionSimTest, ProbeReadsTheIdentityAndCopiesTheLibrary) {
  sim::OsConfig os;
  os.deviceData = {"2.01.07 GER", "Zq Lumo q7150 Ser", "300"};
  startOs(os);
  store_.put("Flash", kValueNumber, {1, 0, 0, 0});
  EXPECT_EQ(probe(), 1);
  EXPECT_EQ(state_.device.modelId, "Zq Lumo q7150");
  EXPECT_EQ(state_.device.romVersion, "2.01.07");
  EXPECT_EQ(state_.device.languageCode, "GER");
  EXPECT_EQ(state_.device.flashSizeMB, 300u);
  EXPECT_TRUE(state_.serialLink);
  EXPECT_FALSE(store_.key);  // the resume record goes once the system answers
  EXPECT_EQ(sim_->os()->file("\\Windows\\GetDeviceData.dll"),
            test::readBytes((dir_ / "GetDeviceData.dll").string()));
}

TEST_F(SessionSimTest, ClockInputArrivesWhole) {
  startOs();
  std::vector<uint8_t> input(188);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(255 - i);
  session_->setClockSource([&] { return input; });
  EXPECT_EQ(session_->setDeviceClock(), 1);
  EXPECT_EQ(sim_->os()->clockInputs(), std::vector<std::vector<uint8_t>>{input});
}

TEST_F(SessionSimTest, PowerStatusChangesWhileThePageWaits) {
  sim::OsConfig os;
  os.acLineStatus = 0;
  startOs(os);
  ASSERT_EQ(probe(), 1);
  ui_.powerPage = [&](const std::function<bool()>& nextAllowed) {
    bool refused = !nextAllowed();
    sim_->os()->setAcLineStatus(1);
    for (int i = 0; i < 1000 && ui_.enabled == 0; ++i) usleep(2000);
    return refused && ui_.enabled > 0 && nextAllowed() ? 0 : 1;
  };
  EXPECT_EQ(session_->checkDevicePower(), kPowerGoOn);
  state_.stopRequested = true;
}

struct PowerCase {
  const char* name;
  int ac;
  int result;
};

class SimPower : public SessionSimTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(SimPower, ReportsTheHandheldsStatus) {
  sim::OsConfig os;
  os.acLineStatus = GetParam().ac;
  startOs(os);
  ASSERT_EQ(probe(), 1);
  EXPECT_EQ(session_->checkDevicePower(), GetParam().result);
  state_.stopRequested = true;
}

INSTANTIATE_TEST_SUITE_P(Statuses, SimPower,
                         ::testing::Values(PowerCase{"online", 1, kPowerGoOn},
                                           PowerCase{"unknown", 255, kPowerCancelled},
                                           PowerCase{"offline", 0, kPowerCancelled},
                                           PowerCase{"unreadable", -1, kPowerUnreadable}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionSimTest, WriteAreaBringsTheBootloaderUpForTheLink) {
  startOs();
  ASSERT_EQ(probe(), 1);
  makeEngine();
  state_.firstLinkProbe = false;
  int stops = 0;
  LinkOptions options = linkOptions();
  options.stopActiveSync = [&] { ++stops; };
  // While the system runs, the bootloader is silent.
  EXPECT_FALSE(engine_->openBootloaderLink(options));
  engine_->shutdown();
  EXPECT_FALSE(sim_->inBootloader());

  EXPECT_EQ(session_->invokeWriteArea(), 1);
  EXPECT_EQ(sim_->os()->writeAreaCalls(), 1);
  EXPECT_TRUE(sim_->inBootloader());
  EXPECT_TRUE(sim_->os()->file("\\Windows\\VkOrb_WriteJumpCode.dll"));
  session_->closeConnection();
  makeEngine();
  state_.stopRequested = false;  // the first engine's end set it
  EXPECT_TRUE(engine_->openBootloaderLink(options));
  EXPECT_TRUE(sim_->waitForLine("9CAE8BEF", 5000));
  EXPECT_EQ(linesWith("Port Test").size(), 1u);  // nothing sent before the reboot is read
  EXPECT_GE(stops, 1);
  engine_->shutdown();
  // The rebooted handheld no longer connects over the remote API.
  session_->requestConnection();
  RapiInitRecord record;
  EXPECT_NE(rapi_->waitForConnection(record, 100), ConnectionWait::signalled);
}

struct FaultCase {
  const char* name;
  sim::CreateRefusal refusal;
  bool failInvoke;
  bool neverSignal;
  int probeResult;
  bool bootloaderAsked;
};

class SimFaults : public SessionSimTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimFaults, EndInAClearResult) {
  const FaultCase& c = GetParam();
  sim::OsConfig os;
  os.createRefusal = c.refusal;
  os.failInvoke = c.failInvoke;
  os.neverSignal = c.neverSignal;
  startOs(os);
  bool asked = false;
  EXPECT_EQ(probe(&asked), c.probeResult);
  EXPECT_EQ(asked, c.bootloaderAsked);
  if (c.probeResult == 1) {
    EXPECT_EQ(state_.device.modelId, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimFaults,
    ::testing::Values(
        // Creation refused with 183: counted as copied, but nothing is there to run.
        FaultCase{"createExists", sim::CreateRefusal::alreadyExists, false, false, 1, false},
        FaultCase{"createDenied", sim::CreateRefusal::denied, false, false, 1, false},
        FaultCase{"invokeFails", sim::CreateRefusal::none, true, false, 1, false},
        FaultCase{"neverConnects", sim::CreateRefusal::none, false, true, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionSimTest, MalformedFramesDropOnlyThatConnection) {
  startOs();
  const std::vector<std::vector<uint8_t>> bad = {
      {0, 0, 0, 0},                               // empty body
      {0xFF, 0xFF, 0xFF, 0x7F, 1},                // length far over the limit
      {1, 0, 0, 0, 0x55},                         // unknown code
      {3, 0, 0, 0, wire::kCloseHandle, 1, 2},     // u32 cut short
      {9, 0, 0, 0, wire::kWriteFile, 1, 0, 0, 0,  // blob longer than the frame
       0xFF, 0xFF, 0, 0},
  };
  for (const std::vector<uint8_t>& frame : bad) {
    int fd = wire::connectTo("127.0.0.1:" + std::to_string(sim_->rapiPort()));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(wire::sendFrame(fd, frame));
    EXPECT_FALSE(wire::receiveFrame(fd, 5000));  // no reply: the connection is dropped
    close(fd);
  }
  EXPECT_EQ(probe(), 1);
  EXPECT_EQ(state_.device.modelId, "Zq Lumo q7150");
}

TEST_F(SessionSimTest, NoEndpointNeverConnectsAndSaysSo) {
  ::unsetenv("VK_RAPI");
  std::unique_ptr<RemoteApi> none = makePlatformRemoteApi();
  RapiInitRecord record;
  record.size = kRapiInitRecordSize;
  EXPECT_FALSE(rapiSucceeded(none->initEx(record)));
  EXPECT_EQ(none->waitForConnection(record, 10), ConnectionWait::failed);
  EXPECT_NE(debugText().find("never connects"), std::string::npos);
}

}  // namespace
}  // namespace vk::testing
