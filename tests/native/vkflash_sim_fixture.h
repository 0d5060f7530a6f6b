// The built vkflash against a started virtual handheld (4 MiB of flash) at
// the engine tests' time scale, with a scratch directory for its images.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "flash/image_builder.h"
#include "flash/rom_image.h"
#include "native/engine_fixture.h"
#include "native/vkflash_runner.h"
#include "platform/clock.h"
#include "sim/device_sim.h"

namespace vk::test {

class VkflashLinkCommands : public ::testing::Test {
 protected:
  void SetUp() override { setTimeScale(testing::engineTimeScale()); }

  void startSim(sim::SimConfig config = {}) {
    config.flashBytes = 4u << 20;
    sim_ = std::make_unique<sim::DeviceSim>(std::move(config));
    ASSERT_TRUE(sim_->start());
  }

  RunResult run(const std::string& args) {
    return runVkflash(
        args + " --port '" + sim_->portPath() + "' --time-scale " + std::to_string(timeScale()),
        dir);
  }

  std::string image(ImageRecipe recipe = {}) {
    std::string path = dir.file("rom.nbf");
    EXPECT_EQ(buildImage(path, recipe), BuildStatus::ok);
    return path;
  }

  static size_t lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  ScratchDir dir;
  std::unique_ptr<sim::DeviceSim> sim_;
};

}  // namespace vk::test
