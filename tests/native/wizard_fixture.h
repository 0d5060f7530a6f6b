// The wizard's flow driven by a scripted user, against the virtual handheld:
// its operating-system side through the device session's recording fakes, and
// its bootloader on a pty that comes up when the jump-code library runs (or
// at once, for the resume road).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "flash/image_builder.h"
#include "native/engine_fixture.h"
#include "native/scripted_page_host.h"
#include "platform/clock.h"
#include "platform/debug_out.h"
#include "session/device_data_reply.h"
#include "session/session_fakes.h"
#include "sim/device_sim.h"
#include "wizard/ui_strings.h"
#include "wizard/wizard_flow.h"

namespace vk::testing {

// Every loaded string reads "S<id>", so a page's texts show where they came
// from; the IDs without a string stay empty.
inline std::string S(int id) {
  return "S" + std::to_string(id);
}

inline UiStrings testStrings() {
  UiStrings strings;
  strings.load([](int id) -> std::optional<std::string> {
    for (int missing : kLoadedWithoutString) {
      if (id == missing) return std::nullopt;
    }
    return S(id);
  });
  return strings;
}

// A small image: two body blocks and a short one, so a download takes
// three data blocks and the start block.
inline ImageRecipe smallImage() {
  ImageRecipe recipe;
  recipe.totalSize = 180256 + 2 * 131072 + 1000;
  return recipe;
}

// The handheld's remote API: running the jump-code library reboots it into
// its bootloader.
class HandheldRemoteApi : public test::FakeRemoteApi {
 public:
  using FakeRemoteApi::FakeRemoteApi;
  std::function<void()> onWriteArea;
  RapiResult invoke(const std::u16string& library, const std::u16string& function,
                    const std::vector<uint8_t>& input, std::vector<uint8_t>* output) override {
    RapiResult result = FakeRemoteApi::invoke(library, function, input, output);
    if (test::narrow(function) == "WriteArea" && onWriteArea) onWriteArea();
    return result;
  }
};

// What GetDeviceData answers: version and language, model (and link), flash MB.
struct DeviceDataSlots {
  std::string slot0 = "1.00.00 ENG";
  std::string slot1 = "Zq Lumo q7150";
  std::string slot2 = "4";
};

constexpr const char* kHandheldLibraries[] = {"GetDeviceData.dll", "SetSystemTime.dll",
                                              "VkOrb_WriteJumpCode.dll"};

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTimeScale(engineTimeScale());
    dir_ = std::filesystem::temp_directory_path() /
           ("vk-wizard-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "work");
    for (const char* library : kHandheldLibraries) {
      std::ofstream(dir_ / "work" / library, std::ios::binary) << "library";
    }
    previousSink_ = setDebugSink([](std::string_view) {});
    rapi_.onWriteArea = [this] { startBootloader(); };
    processes_.version = ActiveSyncVersion{3, 5};
    processes_.managerPath = "wcesmgr.exe";
    simConfig_.flashBytes = 4u << 20;
    simConfig_.linkPath = (dir_ / "port").string();
  }
  void TearDown() override {
    sim_.reset();
    setDebugSink(previousSink_);
    std::filesystem::remove_all(dir_);
  }

  std::string workDir() const { return (dir_ / "work").string(); }

  void startBootloader() {
    sim_ = std::make_unique<sim::DeviceSim>(simConfig_);
    ASSERT_TRUE(sim_->start());
  }

  std::string makeImage(const std::string& path, ImageRecipe recipe = smallImage()) {
    EXPECT_EQ(buildImage(path, recipe), BuildStatus::ok);
    return path;
  }
  // An image of `recipe` in the work directory.
  std::string makeWorkImage(ImageRecipe recipe = smallImage(),
                            const std::string& name = "rom.nbf") {
    return makeImage((std::filesystem::path(workDir()) / name).string(), recipe);
  }

  // Runs the wizard once, from its start to the end of the run, with the
  // user of `host` (the fixture's by default).
  void runWizard(ScriptedPageHost* host = nullptr) {
    rapi_.invokeReplies["GetDeviceData"] =
        session::makeDeviceDataReply(deviceData_.slot0, deviceData_.slot1, deviceData_.slot2);
    WizardConfig config;
    config.workDirectory = workDir();
    config.link.ports = {{simConfig_.linkPath, LinkKind::usb}};
    WizardFlow flow(host ? *host : host_, strings_, {rapi_, store_, processes_}, config);
    flow.run();
    finalUpdateState_ = flow.state().updateState.load();
  }

  std::vector<std::string> pagesWithoutWaitBox(const ScriptedPageHost* host = nullptr) const {
    std::vector<std::string> pages;
    for (const std::string& name : (host ? *host : host_).trail()) {
      if (name != "wait box") pages.push_back(name);
    }
    return pages;
  }

  // Calls of the handheld's libraries and of the desktop's processes.
  size_t invocations(const std::string& function) const {
    size_t count = 0;
    for (const std::string& entry : log_.only("invoke ")) {
      if (entry.find(" " + function + " ") != std::string::npos) ++count;
    }
    return count;
  }
  size_t activeSyncRestarts() const { return log_.only("start ").size(); }

  // The resume record's value `name`, or nothing without the key or value.
  std::optional<std::vector<uint8_t>> recordValue(const std::string& name) const {
    if (!store_.key) return std::nullopt;
    for (const SettingsValue& value : store_.key->all()) {
      if (value.name == name) return value.data;
    }
    return std::nullopt;
  }
  // Stores the record an interrupted update leaves behind.
  void rememberImage(const std::string& path, bool interrupted = true) {
    store_.put("Flash", kValueNumber, {interrupted ? uint8_t{1} : uint8_t{0}, 0, 0, 0});
    store_.put("FlashFile", kValueText, std::vector<uint8_t>(path.begin(), path.end()));
  }

  std::filesystem::path dir_;
  UiStrings strings_ = testStrings();
  ScriptedPageHost host_;
  test::CallLog log_;
  HandheldRemoteApi rapi_{log_};
  test::MemorySettingsStore store_;
  test::FakeProcessControl processes_{log_};
  DeviceDataSlots deviceData_;
  sim::SimConfig simConfig_;
  std::unique_ptr<sim::DeviceSim> sim_;
  DebugSink previousSink_;
  int32_t finalUpdateState_ = 0;
};

}  // namespace vk::testing
