// Runs the built vkflash against the virtual handheld: `identity` and
// `flash`, their output, their exit codes and their one error line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "flash/image_builder.h"
#include "native/engine_fixture.h"
#include "native/vkflash_runner.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "sim/device_sim.h"

namespace vk {
namespace {

using test::RunResult;

class VkflashLinkCommands : public ::testing::Test {
 protected:
  void SetUp() override { setTimeScale(testing::engineTimeScale()); }

  void startSim(sim::SimConfig config = {}) {
    config.flashBytes = 4u << 20;
    sim_ = std::make_unique<sim::DeviceSim>(std::move(config));
    ASSERT_TRUE(sim_->start());
  }

  RunResult run(const std::string& args) {
    return test::runVkflash(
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

  test::ScratchDir dir;
  std::unique_ptr<sim::DeviceSim> sim_;
};

TEST_F(VkflashLinkCommands, IdentityAsJson) {
  startSim();
  RunResult r = run("identity --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json identity = nlohmann::json::parse(r.out);
  EXPECT_EQ(identity["modelId"], "Zq Lumo q7150");
  EXPECT_EQ(identity["bootloaderKind"], "NBT");
  EXPECT_EQ(identity["languageCode"], "ENG");
  EXPECT_EQ(identity["languageName"], "English");
  EXPECT_EQ(identity["link"], "serial");
}

TEST_F(VkflashLinkCommands, FlashWritesTheImageAndReportsProgress) {
  startSim();
  ImageRecipe recipe;
  recipe.totalSize = 180256 + 3 * 131072;
  RunResult r = run("flash --yes '" + image(recipe) + "'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  // Not a terminal: plain progress lines.
  EXPECT_NE(r.out.find("progress 38%"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("progress 100%"), std::string::npos) << r.out;
  EXPECT_TRUE(sim_->ranImage());
}

TEST_F(VkflashLinkCommands, FlashRefusesToWriteWithoutConsentWhenNotInteractive) {
  startSim();
  RunResult r = run("flash '" + image() + "'");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("--yes"), std::string::npos);
  EXPECT_EQ(sim_->bytesReceived(), 0u);
}

struct LinkKindCase {
  const char* name;
  const char* flags;
  const char* link;
  const char* portTest;
};

void PrintTo(const LinkKindCase& c, std::ostream* os) {
  *os << c.name;
}

class VkflashLinkKinds : public VkflashLinkCommands,
                         public ::testing::WithParamInterface<LinkKindCase> {};

// A USB-serial node is taken as the USB link unless --serial says it is a
// serial cradle on an adapter.
TEST_P(VkflashLinkKinds, FollowTheNameUnlessForced) {
  sim::SimConfig config;
  config.linkPath = dir.file("ttyUSB0");
  startSim(config);
  RunResult r = run(std::string("identity --json ") + GetParam().flags);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["link"], GetParam().link);
  ASSERT_FALSE(sim_->commandLines().empty());
  EXPECT_EQ(sim_->commandLines().front(), GetParam().portTest);
}

INSTANTIATE_TEST_SUITE_P(
    Vkflash, VkflashLinkKinds,
    ::testing::Values(LinkKindCase{"ByName", "", "USB", "USB Port Test\r"},
                      LinkKindCase{"Usb", "--usb", "USB", "USB Port Test\r"},
                      LinkKindCase{"Serial", "--serial", "serial", "COM1 Port Test\r"}),
    [](const ::testing::TestParamInfo<LinkKindCase>& info) { return info.param.name; });

TEST_F(VkflashLinkCommands, UsbAndSerialExcludeEachOther) {
  startSim();
  RunResult r = run("identity --usb --serial");
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(sim_->bytesReceived(), 0u);
}

// The download must open the file that was checked: a path that does not
// fit is refused before anything is sent, never cut.
TEST_F(VkflashLinkCommands, FlashRefusesAnImagePathThatDoesNotFit) {
  startSim();
  std::filesystem::path deep = dir.file("");
  while (deep.string().size() < kMaxPath) deep /= std::string(100, 'd');
  std::filesystem::create_directories(deep);
  std::string path = (deep / "rom.nbf").string();
  std::filesystem::rename(image(), path);
  RunResult r = run("flash --yes '" + path + "'");
  EXPECT_EQ(r.exitCode, 104) << r.err;
  EXPECT_EQ(lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("longer than"), std::string::npos) << r.err;
  EXPECT_EQ(sim_->bytesReceived(), 0u);
}

struct FailureCase {
  const char* name;
  int exitCode;
  void (*setUp)(sim::SimConfig&, ImageRecipe&);
  bool reachesHandheld;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class VkflashFlashFailures : public VkflashLinkCommands,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VkflashFlashFailures, ExitWithTheErrorNumberAndOneLine) {
  sim::SimConfig config;
  ImageRecipe recipe;
  GetParam().setUp(config, recipe);
  startSim(config);
  RunResult r = run("flash --yes '" + image(recipe) + "'");
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
  EXPECT_EQ(lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find(std::to_string(GetParam().exitCode)), std::string::npos) << r.err;
  EXPECT_EQ(sim_->bytesReceived() > 0, GetParam().reachesHandheld);
  EXPECT_FALSE(sim_->ranImage());
}

INSTANTIATE_TEST_SUITE_P(
    Vkflash, VkflashFlashFailures,
    ::testing::Values(
        FailureCase{"BadChecksum", 102,
                    [](sim::SimConfig&, ImageRecipe& s) { s.badChecksum = true; }, false},
        FailureCase{"NoBootloader", 101,
                    [](sim::SimConfig& c, ImageRecipe&) { c.faults.ignorePortTest = true; }, true},
        FailureCase{"OtherLanguage", 100,
                    [](sim::SimConfig&, ImageRecipe& s) { s.languageCode = "GER"; }, true},
        FailureCase{"BadIdentityRecord", 116,
                    [](sim::SimConfig& c, ImageRecipe&) { c.identityRecord = "garbage"; }, true},
        FailureCase{"BlockRefused", 113,
                    [](sim::SimConfig& c, ImageRecipe&) { c.faults.failBlock = 0; }, true},
        // With the progress page showing, the watchdog ends the query.
        FailureCase{"IdentityNeverAnswered", 113,
                    [](sim::SimConfig& c, ImageRecipe&) { c.faults.silentFromLine = "rbmc"; },
                    true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vk
