// The built vkflash against the virtual handheld: each failure names its own
// cause and the next step, and a refusal leaves the handheld's flash as it
// was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flash/image_builder.h"
#include "native/engine_fixture.h"
#include "native/vkflash_runner.h"
#include "sim/device_sim.h"

namespace vk {
namespace {

using test::RunResult;

constexpr uint32_t kSimFlashBytes = 4u << 20;
// Nothing listens here: a remote API that never answers.
constexpr const char* kDeadRemoteApi = " --rapi 127.0.0.1:1";

// Where the handheld is when the command starts.
enum class Handheld { inBootloader, inSystem };

class VkflashReasons : public ::testing::Test {
 protected:
  void SetUp() override { setTimeScale(testing::engineTimeScale()); }

  void startSim(Handheld where, sim::SimConfig config = {}) {
    config.flashBytes = kSimFlashBytes;
    config.os.enabled = where == Handheld::inSystem;
    sim_ = std::make_unique<sim::DeviceSim>(std::move(config));
    ASSERT_TRUE(sim_->start());
    before_ = sim_->flash();
  }

  void writeLibraries(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      test::writeBytes(dir.file(name), std::vector<uint8_t>(700, 0x5A));
    }
  }

  std::string scale() const { return " --time-scale " + std::to_string(timeScale()); }
  std::string port() const { return " --port '" + sim_->portPath() + "'"; }
  std::string workDir() const { return " --work-dir '" + dir.path() + "'"; }
  std::string rapi() const { return " --rapi 127.0.0.1:" + std::to_string(sim_->rapiPort()); }

  RunResult run(const std::string& args) { return test::runVkflash(args + scale(), dir); }

  bool flashUnchanged() const { return sim_->flash() == before_; }

  test::ScratchDir dir;
  std::unique_ptr<sim::DeviceSim> sim_;
  std::vector<uint8_t> before_;
};

// A handheld reached (or not) through its system's remote API.
struct RemoteCase {
  const char* name;
  Handheld where;
  std::vector<std::string> libraries;  // in the work directory
  std::string args;                    // after the work directory; "{port}" is the sim's
  int exitCode;
  std::vector<std::string> says;  // each in the output (stderr, then stdout)
  bool linkTouched;               // any command line reached the bootloader
};

std::string withPort(std::string args, const std::string& port) {
  size_t at = args.find("{port}");
  if (at != std::string::npos) args.replace(at, 6, port);
  return args;
}

class RemoteApiReasons : public VkflashReasons, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteApiReasons, NameTheCauseAndLeaveTheFlashAlone) {
  const RemoteCase& c = GetParam();
  startSim(c.where);
  writeLibraries(c.libraries);
  RunResult r = run(withPort(c.args, port()) + workDir());
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.out;
  for (const std::string& text : c.says) {
    EXPECT_NE((r.err + r.out).find(withPort(text, sim_->portPath())), std::string::npos)
        << "missing \"" << text << "\" in: " << r.err << r.out;
  }
  bool touched = false;
  for (const std::string& line : sim_->commandLines()) {
    touched = touched || line.find("Port Test") == std::string::npos;
  }
  EXPECT_EQ(touched, c.linkTouched);
  EXPECT_TRUE(flashUnchanged());
  if (sim_->os()) {
    EXPECT_EQ(sim_->os()->writeAreaCalls(), 0);
  }
}

const std::vector<std::string> kBoth = {"GetDeviceData.dll", "VkOrb_WriteJumpCode.dll"};

INSTANTIATE_TEST_SUITE_P(
    Causes, RemoteApiReasons,
    ::testing::Values(
        RemoteCase{"deviceInfoWithoutRemoteApi",
                   Handheld::inSystem,
                   kBoth,
                   "device-info",
                   101,
                   {"error 101: no remote API was named", "--rapi HOST:PORT"},
                   false},
        RemoteCase{"deviceInfoBadEndpoint",
                   Handheld::inSystem,
                   kBoth,
                   "device-info --rapi garbage",
                   2,
                   {"--rapi \"garbage\" is not HOST:PORT"},
                   false},
        RemoteCase{"toBootloaderBadEndpoint",
                   Handheld::inSystem,
                   kBoth,
                   "to-bootloader --rapi host: {port}",
                   2,
                   {"is not HOST:PORT"},
                   false},
        RemoteCase{"patchBadEndpoint",
                   Handheld::inBootloader,
                   kBoth,
                   "patch --rapi 127.0.0.1:99999 {port}",
                   2,
                   {"is not HOST:PORT"},
                   false},
        RemoteCase{"deviceInfoOnAWaitingBootloader",
                   Handheld::inBootloader,
                   kBoth,
                   std::string("device-info") + kDeadRemoteApi + " {port}",
                   101,
                   {"error 101: the handheld already waits in its bootloader on {port}",
                    "`vkflash identity --port {port}`"},
                   false},
        RemoteCase{"toBootloaderOnAWaitingBootloader",
                   Handheld::inBootloader,
                   kBoth,
                   std::string("to-bootloader") + kDeadRemoteApi + " {port}",
                   0,
                   {"already waits in its bootloader on {port}"},
                   false},
        RemoteCase{"deviceInfoWithoutItsLibrary",
                   Handheld::inSystem,
                   {"VkOrb_WriteJumpCode.dll"},
                   "device-info --rapi 127.0.0.1:1",
                   117,
                   {"error 117: GetDeviceData.dll is missing", "update package", "looked for in /"},
                   false},
        RemoteCase{"toBootloaderWithoutTheJumpCode",
                   Handheld::inBootloader,
                   {"GetDeviceData.dll"},
                   std::string("to-bootloader") + kDeadRemoteApi + " {port}",
                   101,
                   {"error 101: VkOrb_WriteJumpCode.dll is missing"},
                   false},
        // Refused before any port is tried (the port test never goes out).
        RemoteCase{"patchWithoutTheJumpCode",
                   Handheld::inBootloader,
                   {},
                   std::string("patch") + kDeadRemoteApi + " {port}",
                   4,
                   {"VkOrb_WriteJumpCode.dll is missing", "cannot be brought to its bootloader"},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The port test is all a waiting bootloader was sent: nothing else went out.
TEST_F(VkflashReasons, ALookForAWaitingBootloaderSendsOnlyThePortTest) {
  startSim(Handheld::inBootloader);
  writeLibraries(kBoth);
  RunResult r = run(std::string("device-info") + kDeadRemoteApi + port() + workDir());
  ASSERT_EQ(r.exitCode, 101) << r.err;
  std::vector<std::string> lines = sim_->commandLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Port Test"), std::string::npos);
  EXPECT_FALSE(sim_->unlocked());
}

}  // namespace
}  // namespace vk
