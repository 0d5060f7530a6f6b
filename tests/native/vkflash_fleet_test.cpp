// `vkflash flash --each-port`: the built program against two virtual
// handhelds at the tests' time scale: what it prints, the JSON objects, the
// log and the records it leaves per port.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/fleet_display.h"
#include "flash/image_builder.h"
#include "native/engine_fixture.h"
#include "native/flash_image_check.h"
#include "native/pty_runner.h"
#include "native/vkflash_runner.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "sim/device_sim.h"

namespace vk::test {
namespace {

constexpr double kNominalBytesPerSecond = 11520;
// The start block and three blocks of 128 KiB.
constexpr uint64_t kImageBytes = 180256 + 3 * 131072;
// Several handhelds and their engines share the machine's cores: the
// nominal times run this many times slower than in the other engine tests.
constexpr double kSharedCores = 4;

class VkflashFleet : public ::testing::Test {
 protected:
  void SetUp() override {
    setTimeScale(testing::engineTimeScale() * kSharedCores);
    image = dir.file("rom.nbf");
    ImageRecipe recipe;
    recipe.totalSize = kImageBytes;
    ASSERT_EQ(buildImage(image, recipe), BuildStatus::ok);
  }

  void startSim(sim::Faults faults = {}) {
    sim::SimConfig config;
    config.flashBytes = 4u << 20;
    config.bytesPerSecond = kNominalBytesPerSecond;
    config.faults = faults;
    sims.push_back(std::make_unique<sim::DeviceSim>(std::move(config)));
    ASSERT_TRUE(sims.back()->start());
  }

  RunResult run(const std::string& args) {
    std::string ports;
    for (const auto& sim : sims) ports += " --each-port '" + sim->portPath() + "'";
    return runVkflash(args + ports + " --time-scale " + std::to_string(timeScale()), dir);
  }

  // The one JSON object's records, one per handheld.
  static std::vector<nlohmann::json> objects(const std::string& out) {
    nlohmann::json report = nlohmann::json::parse(out);
    EXPECT_EQ(report["command"], "flash");
    return report["handhelds"].get<std::vector<nlohmann::json>>();
  }

  // The port's own resume record (the scratch directory holds the settings).
  bool hasRecord(size_t index) const {
    auto store =
        makeHandheldSettingsStore(sims[index]->portPath(), dir.file("config/vkflash/settings"));
    return store->openForRead() != nullptr;
  }

  ScratchDir dir;
  std::string image;
  std::vector<std::unique_ptr<sim::DeviceSim>> sims;
};

TEST_F(VkflashFleet, ARefusingHandheldEndsWithItsErrorAndItsNextStepWhileTheOtherIsWritten) {
  startSim();
  sim::Faults refusing;
  refusing.failBlock = 1;
  startSim(refusing);
  std::string log = dir.file("shop.log");
  RunResult result = run("flash --yes --json --log '" + log + "' '" + image + "'");
  EXPECT_EQ(result.exitCode, 113) << result.err;

  std::vector<nlohmann::json> json = objects(result.out);
  ASSERT_EQ(json.size(), 2u) << result.out;
  SCOPED_TRACE(result.out + result.err);
  EXPECT_EQ(json[0]["port"], sims[0]->portPath());
  EXPECT_EQ(json[0]["result"], "written");
  EXPECT_EQ(json[0]["bytesSent"], json[0]["bytesToSend"]);
  EXPECT_EQ(json[1]["port"], sims[1]->portPath());
  EXPECT_EQ(json[1]["result"], "failed");
  EXPECT_EQ(json[1]["errorNumber"], 113);
  EXPECT_NE(json[1]["error"].get<std::string>().find("refused the data block"), std::string::npos);
  EXPECT_EQ(json[1]["identity"]["modelId"], "Zq Lumo q7150");

  // The table (on stderr beside the JSON) names what to do with the failed one.
  EXPECT_NE(result.err.find("PORT"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("--resume --each-port " + sims[1]->portPath()), std::string::npos)
      << result.err;

  testing::expectFlashHoldsImage(sims[0]->flash(), testing::readFile(image));
  EXPECT_TRUE(sims[0]->ranImage());
  EXPECT_FALSE(sims[1]->ranImage());
  EXPECT_FALSE(hasRecord(0));
  EXPECT_TRUE(hasRecord(1));
  // One log entry per handheld.
  std::string entries = readText(log);
  EXPECT_NE(entries.find("port:     " + sims[0]->portPath()), std::string::npos) << entries;
  EXPECT_NE(entries.find("port:     " + sims[1]->portPath()), std::string::npos) << entries;

  // --resume on the failed handheld's port takes the image its record names
  // and finishes it.
  sims.erase(sims.begin());
  RunResult resumed = run("flash --yes --resume");
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  testing::expectFlashHoldsImage(sims[0]->flash(), testing::readFile(image));
  EXPECT_TRUE(sims[0]->ranImage());
  EXPECT_FALSE(hasRecord(0));
}

TEST_F(VkflashFleet, PlainLinesNameEachHandheldAndTheTableEndsTheRun) {
  startSim();
  startSim();
  RunResult result = run("flash --yes '" + image + "'");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const auto& sim : sims) {
    EXPECT_NE(result.out.find(sim->portPath()), std::string::npos) << result.out;
    testing::expectFlashHoldsImage(sim->flash(), testing::readFile(image));
  }
  EXPECT_NE(result.out.find("erase"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("RESULT"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("NEXT STEP\n"), result.out.find("NEXT STEP"));
}

TEST_F(VkflashFleet, QuietPrintsOnlyTheFailedHandheldsLine) {
  startSim();
  sim::Faults refusing;
  refusing.failBlock = 0;
  startSim(refusing);
  RunResult result = run("flash --yes --quiet '" + image + "'");
  EXPECT_EQ(result.exitCode, 113) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.find("vkflash: " + sims[1]->portPath() + ": error 113"), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_TRUE(sims[0]->ranImage());
}

TEST_F(VkflashFleet, OptionsForOneHandheldAreRefusedWithEachPort) {
  startSim();
  for (std::string extra : {"--dry-run", "--verify", "--backup b.bin", "--port x"}) {
    RunResult result = run("flash --yes " + extra + " '" + image + "'");
    EXPECT_EQ(result.exitCode, 2) << extra << ": " << result.err;
    EXPECT_EQ(sims[0]->eraseCount(), 0) << extra;
  }
  // A handheld without a record of its own has nothing to resume.
  RunResult nothing = run("flash --yes --resume");
  EXPECT_EQ(nothing.exitCode, 103) << nothing.err;
  EXPECT_NE(nothing.err.find("no interrupted update"), std::string::npos) << nothing.err;
  EXPECT_EQ(sims[0]->eraseCount(), 0);
}

// Ctrl-C on a terminal: each handheld finishes its block in flight and
// stops; the run names those that need --resume, and --resume finishes them.
TEST_F(VkflashFleet, CtrlCStopsEachHandheldBetweenBlocksAndResumeFinishesThem) {
  constexpr int kRunLimitMs = 60000;
  constexpr int kPumpMs = 5;
  startSim();
  startSim();
  // The child keeps its records in the scratch directory.
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  std::string kept = previous ? previous : "";
  ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  std::vector<std::string> args = {"flash", "--yes", image, "--time-scale",
                                   std::to_string(timeScale())};
  for (const auto& sim : sims) {
    args.push_back("--each-port");
    args.push_back(sim->portPath());
  }
  PtyRun run(kVkflash, args, 120);
  if (previous) {
    ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ASSERT_TRUE(run.started());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
  while ((sims[0]->blocks().empty() || sims[1]->blocks().empty()) &&
         std::chrono::steady_clock::now() < deadline) {
    run.pump(kPumpMs);
  }
  run.signal(SIGINT);
  EXPECT_EQ(run.finish(kRunLimitMs), 130) << run.screen();
  const std::string& screen = run.screen();
  // The lines were redrawn in place, one per handheld.
  EXPECT_NE(screen.find("\033[2A"), std::string::npos) << screen;
  size_t message = screen.find("need `vkflash flash --resume`");
  ASSERT_NE(message, std::string::npos) << screen;
  for (size_t index = 0; index < sims.size(); ++index) {
    SCOPED_TRACE("handheld " + std::to_string(index));
    EXPECT_FALSE(sims[index]->ranImage());
    EXPECT_TRUE(hasRecord(index));
    int announced = 0;
    for (const std::string& line : sims[index]->commandLines()) {
      if (line.rfind("wdata", 0) == 0) ++announced;
    }
    EXPECT_EQ(sims[index]->blockArrivals(), announced);
  }

  RunResult resumed = this->run("flash --yes --resume");
  EXPECT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  for (size_t index = 0; index < sims.size(); ++index) {
    testing::expectFlashHoldsImage(sims[index]->flash(), testing::readFile(image));
    EXPECT_FALSE(hasRecord(index));
  }
}

// The line of one handheld: its port and identity, then what it does.
TEST(FleetLine, NamesTheHandheldItsPhaseAndWhileWritingItsRateAndTimeLeft) {
  cli::FleetLineFigures figures;
  figures.status = {"/dev/ttyUSB1", "Zq Lumo q7150 (ENG)", HandheldPhase::write, 450000, 900000};
  figures.bytesPerSecond = 11520;
  std::string line = cli::fleetLine(figures, 200);
  EXPECT_EQ(line.find("/dev/ttyUSB1"), 0u) << line;
  for (const char* part : {"Zq Lumo q7150 (ENG)", "write", " 50%", "11.2 KiB/s", "ETA 0:00:39"}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  }
  figures.status.phase = HandheldPhase::link;
  figures.status.sent = 0;
  std::string linking = cli::fleetLine(figures, 200);
  EXPECT_EQ(linking.find("ETA"), std::string::npos) << linking;
  EXPECT_LT(cli::fleetLine(figures, 20).size(), 20u);
}

}  // namespace
}  // namespace vk::test
