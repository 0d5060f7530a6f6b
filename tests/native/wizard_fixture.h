// The wizard's flow driven by a scripted user, against the virtual handheld:
// its operating-system side in memory and its bootloader on a pty that comes
// up when the jump-code library runs (or at once, for the resume road).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "flash/image_builder.h"
#include "native/engine_fixture.h"
#include "native/fake_handheld_os.h"
#include "native/scripted_page_host.h"
#include "platform/clock.h"
#include "platform/debug_out.h"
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

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTimeScale(engineTimeScale());
    dir_ = std::filesystem::temp_directory_path() /
           ("vk-wizard-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "work");
    previousSink_ = setDebugSink([](std::string_view) {});
    os_.onWriteArea = [this] { startBootloader(); };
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

  std::string makeImage(const std::string& path, ImageRecipe recipe = {}) {
    EXPECT_EQ(buildImage(path, recipe), BuildStatus::ok);
    return path;
  }
  // A small image of `recipe` in the work directory.
  std::string makeWorkImage(ImageRecipe recipe = smallImage(),
                            const std::string& name = "rom.nbf") {
    return makeImage((std::filesystem::path(workDir()) / name).string(), recipe);
  }

  // Runs the wizard once, from its start to the end of the run.
  void runWizard() {
    WizardConfig config;
    config.workDirectory = workDir();
    config.link.ports = {{simConfig_.linkPath, LinkKind::usb}};
    WizardFlow flow(host_, os_, strings_, config);
    flow.run();
    finalState_.imagePath = flow.state().imagePath;
    finalState_.rememberedImage = flow.state().rememberedImage;
    finalState_.updateState = flow.state().updateState.load();
  }

  std::vector<std::string> pagesWithoutWaitBox() const {
    std::vector<std::string> pages;
    for (const std::string& name : host_.trail()) {
      if (name != "wait box") pages.push_back(name);
    }
    return pages;
  }

  std::filesystem::path dir_;
  UiStrings strings_ = testStrings();
  ScriptedPageHost host_;
  FakeHandheldOs os_;
  sim::SimConfig simConfig_;
  std::unique_ptr<sim::DeviceSim> sim_;
  DebugSink previousSink_;
  struct {
    std::string imagePath;
    bool rememberedImage = false;
    int32_t updateState = 0;
  } finalState_;
};

}  // namespace vk::testing
