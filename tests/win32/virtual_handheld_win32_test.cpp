// The device session on Windows against the virtual handheld's operating
// system: the program loads "rapi.dll" by name from its own folder, as it
// will load the synchronisation service's, and gets the test library that
// forwards to the handheld named by VK_RAPI. scripts/wine-rapi-check starts
// the handheld, lays the program and the library out in a folder of their
// own and runs these tests (the plain test run leaves them out).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "flash/ui_seam.h"
#include "flash/wizard_state.h"
#include "platform/remote_api.h"
#include "platform/win32/registry_settings.h"
#include "session/device_session.h"
#include "win32/registry_fixture.h"
#include "win32/scratch_directory.h"
#include "win32/time_limit.h"

namespace vk {
namespace {

constexpr uint32_t kConnectionWaitMs = 3000;
constexpr size_t kLibraryBytes = 300;

class VirtualHandheld : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VK_RAPI"), nullptr) << "scripts/wine-rapi-check runs these tests";
    ASSERT_TRUE(scratch_.valid());
    for (const char* library :
         {"GetDeviceData.dll", "SetSystemTime.dll", "VkOrb_WriteJumpCode.dll"}) {
      ASSERT_TRUE(scratch_.addFile(library, std::string(kLibraryBytes, library[0])));
    }
    state_.workDirectory = scratch_.path();
  }

  // The main flow's road to the identity: one initialisation, then the probe.
  int probe() {
    session_.requestConnection();
    DeviceProbeRoads roads;
    roads.bootloaderAnswers = [] { return false; };
    return session_.probeDeviceConnection(roads);
  }

  test::TimeLimit limit_{std::chrono::seconds(120)};
  test::ScratchDirectory scratch_;
  test::ScratchRegistryRoot root_;
  std::unique_ptr<RemoteApi> rapi_ = makePlatformRemoteApi();
  std::unique_ptr<SettingsStore> store_ = win32::makeRegistrySettingsStore(root_.key());
  std::unique_ptr<ProcessControl> processes_ = makePlatformProcessControl();
  SilentUi ui_;
  WizardState state_;
  DeviceSession session_{*rapi_, *store_, *processes_, ui_, state_};
};

// The handheld runs with --device-data "2.01.07 GER|Zq Lumo q7150 Ser|300".
TEST_F(VirtualHandheld, ProbeReadsTheIdentityAndDropsTheResumeRecord) {
  session_.saveFlashSettings();
  ASSERT_NE(store_->openForRead(), nullptr);
  EXPECT_EQ(probe(), 1);
  // Every field of the identity is checked on vkflash.exe device-info's output.
  EXPECT_EQ(state_.device.modelId, "Zq Lumo q7150");
  EXPECT_EQ(store_->openForRead(), nullptr);
}

TEST_F(VirtualHandheld, PowerIsReadOverTheOpenConnection) {
  session_.requestConnection();
  RapiInitRecord record;
  ASSERT_EQ(rapi_->waitForConnection(record, kConnectionWaitMs), ConnectionWait::signalled);
  EXPECT_EQ(session_.checkDevicePower(), kPowerGoOn);
  EXPECT_EQ(session_.setDeviceClock(), 1);
}

}  // namespace
}  // namespace vk
