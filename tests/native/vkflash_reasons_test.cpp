// The built vkflash against the virtual handheld: each failure names its own
// cause and the next step, and a refusal leaves the handheld's flash as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "flash/image_builder.h"
#include "flash/rom_image.h"
#include "native/engine_fixture.h"
#include "native/vkflash_runner.h"
#include "operations/backup_taking.h"
#include "operations/bootloader_probe.h"
#include "platform/file_system.h"
#include "sim/device_sim.h"

namespace vk {
namespace {

using test::RunResult;

constexpr uint32_t kSimFlashBytes = 4u << 20;
// At least a tenth of real time where a short limit is awaited, so that it
// stays far above a loaded machine's scheduling delays.
constexpr double kTimingScale = 0.1;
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
  // The look for a waiting bootloader gives each port a short limit.
  setTimeScale(std::max(timeScale(), kTimingScale));
  startSim(c.where);
  writeLibraries(c.libraries);
  std::string args = withPort(c.args, port());
  if (size_t at = args.find("{rapi}"); at != std::string::npos) args.replace(at, 6, rapi());
  RunResult r = run(args + workDir());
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
        // Ended once the system answers, before the switch and any port.
        RemoteCase{"patchWithoutTheJumpCode",
                   Handheld::inSystem,
                   {},
                   "patch {rapi} {port}",
                   4,
                   {"VkOrb_WriteJumpCode.dll is missing", "cannot be sent to its bootloader"},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The port test is all a waiting bootloader was sent: nothing else went out.
TEST_F(VkflashReasons, ALookForAWaitingBootloaderSendsOnlyThePortTest) {
  setTimeScale(std::max(timeScale(), kTimingScale));
  startSim(Handheld::inBootloader);
  writeLibraries(kBoth);
  RunResult r = run(std::string("device-info") + kDeadRemoteApi + port() + workDir());
  ASSERT_EQ(r.exitCode, 101) << r.err;
  std::vector<std::string> lines = sim_->commandLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Port Test"), std::string::npos);
  EXPECT_FALSE(sim_->unlocked());
}

// What the flash holds after a run: as before, or the first block written
// (the run ended after it was answered).
enum class FlashAfter { unchanged, firstBlockWritten };

struct BootloaderCase {
  const char* name;
  sim::Faults faults;
  uint64_t imageBytes;
  std::string args;  // before the image; "{image}" is the image's path
  int exitCode;
  std::vector<std::string> says;     // "{port}" is the sim's
  std::vector<std::string> saysNot;  // in neither stream
  FlashAfter flash;
};

class BootloaderReasons : public VkflashReasons,
                          public ::testing::WithParamInterface<BootloaderCase> {};

TEST_P(BootloaderReasons, NameTheCauseAndTheNextStep) {
  const BootloaderCase& c = GetParam();
  sim::SimConfig config;
  config.faults = c.faults;
  startSim(Handheld::inBootloader, config);
  ImageRecipe recipe;
  recipe.totalSize = c.imageBytes;
  const std::string image = dir.file("rom.nbf");
  ASSERT_EQ(buildImage(image, recipe), BuildStatus::ok);
  RunResult r = run(withPort(c.args, "'" + image + "'") + " --plain" + port());
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.out;
  const std::string all = r.err + r.out;
  for (const std::string& text : c.says) {
    EXPECT_NE(all.find(withPort(text, sim_->portPath())), std::string::npos)
        << "missing \"" << text << "\" in: " << all;
  }
  for (const std::string& text : c.saysNot) {
    EXPECT_EQ(all.find(text), std::string::npos) << "\"" << text << "\" in: " << all;
  }
  if (c.flash == FlashAfter::unchanged) {
    EXPECT_TRUE(flashUnchanged());
    EXPECT_EQ(sim_->eraseCount(), 0);
    return;
  }
  ASSERT_FALSE(sim_->blocks().empty());
  // Flash address A holds the image's byte A - 0x24000 from its start block on.
  const sim::BlockRecord first = sim_->blocks().front();
  ASSERT_GE(first.address, kEraseStartAddress);
  const size_t offset = kStartBlockFileOffset + (first.address - kEraseStartAddress);
  std::vector<uint8_t> bytes = test::readBytes(image);
  ASSERT_LE(offset + first.length, bytes.size());
  std::vector<uint8_t> written(bytes.begin() + offset, bytes.begin() + offset + first.length);
  EXPECT_EQ(sim_->flashBytes(first.address, first.length), written);
}

sim::Faults dropAfter(int64_t bytes) {
  sim::Faults faults;
  faults.dropAfterBytes = bytes;
  return faults;
}

sim::Faults refuseBlock(int block) {
  sim::Faults faults;
  faults.failBlock = block;
  return faults;
}

constexpr uint64_t kSmallImage = 200000;
// Larger than the virtual handheld's 4 MiB flash.
constexpr uint64_t kLargerThanFlash = 6u << 20;

INSTANTIATE_TEST_SUITE_P(
    Causes, BootloaderReasons,
    ::testing::Values(
        // The dry run checks and says what it did not check; it asks nothing.
        BootloaderCase{"dryRunWithoutFlashSize",
                       {},
                       kSmallImage,
                       "flash {port} --dry-run",
                       0,
                       {"dry run: model, language and checksum match",
                        "the flash size was not checked (--flash-mb MB checks it"},
                       {"[y/N]", "Write "},
                       FlashAfter::unchanged},
        BootloaderCase{"dryRunWithFlashSize",
                       {},
                       kSmallImage,
                       "flash {port} --dry-run --flash-mb 4",
                       0,
                       {"the image fits the 4 MB flash"},
                       {"not checked", "Write "},
                       FlashAfter::unchanged},
        BootloaderCase{"imageLargerThanTheFlash",
                       {},
                       kLargerThanFlash,
                       "flash {port} --yes",
                       113,
                       {"error 113: the handheld refused the erase of 0x00024000-0x005FFFDF "
                        "(answer \"F\"): the image may be larger than its flash",
                        "--flash-mb MB checks it"},
                       {"the update failed"},
                       FlashAfter::unchanged},
        // A refused erase later than the first is no sign of the size.
        BootloaderCase{"refusedBlock",
                       refuseBlock(1),
                       kSmallImage,
                       "flash {port} --yes",
                       113,
                       {"refused the data block at flash address 0x000"},
                       {"larger than its flash", "--resume"},
                       FlashAfter::firstBlockWritten},
        BootloaderCase{"cablePulled",
                       dropAfter(30000),
                       kSmallImage,
                       "flash {port} --yes",
                       113,
                       {"the link was lost during the data block at flash address 0x000",
                        "reconnect it and run `vkflash flash --resume --port {port}`"},
                       {},
                       FlashAfter::firstBlockWritten},
        // verify only reads: it says what it found, not that an update failed.
        BootloaderCase{
            "verifyFindsADifference",
            {},
            kSmallImage,
            "verify {port}",
            113,
            {"error 113: the flash differs from the image at 0x00024000", "nothing was written"},
            {"the update failed"},
            FlashAfter::unchanged}),
    [](const auto& info) { return std::string(info.param.name); });

// Without --yes and without a terminal to ask on, restore refuses before it
// opens the link, as flash does.
TEST_F(VkflashReasons, RestoreWithoutYesRefusesBeforeTheLinkOpens) {
  startSim(Handheld::inBootloader);
  const std::string backup = dir.file("b.bin");
  ASSERT_EQ(run("backup '" + backup + "' --flash-mb 1" + port()).exitCode, 0);
  const size_t linesBefore = sim_->commandLines().size();
  RunResult r = run("restore '" + backup + "'" + port());
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("no terminal to ask on; --yes writes without asking"), std::string::npos)
      << r.err;
  EXPECT_EQ(sim_->commandLines().size(), linesBefore);
  EXPECT_TRUE(flashUnchanged());
}

// Another model's backup is named for what it is.
TEST_F(VkflashReasons, RestoreOfAnotherModelsBackupSaysSo) {
  startSim(Handheld::inBootloader);
  const std::string backup = dir.file("b.bin");
  ASSERT_EQ(run("backup '" + backup + "' --flash-mb 1" + port()).exitCode, 0);
  std::string record = test::readText(backup + ".json");
  record.replace(record.find("Zq Lumo q7150"), 13, "Zq Lumo q7100");
  test::writeBytes(backup + ".json", {record.begin(), record.end()});
  RunResult r = run("restore --yes '" + backup + "'" + port());
  EXPECT_EQ(r.exitCode, 100) << r.err;
  EXPECT_NE(r.err.find("error 100: the backup is of another model: the backup is of a \"Zq Lumo "
                       "q7100\""),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("image"), std::string::npos) << r.err;
  EXPECT_TRUE(flashUnchanged());
}

// The flash may hold a JPN image's bytes on a handheld whose identity says
// ENG: verify says both.
TEST_F(VkflashReasons, VerifyNamesALanguageDifference) {
  ImageRecipe recipe;
  recipe.totalSize = kSmallImage;
  recipe.languageCode = "JPN";
  const std::string image = dir.file("jpn.nbf");
  ASSERT_EQ(buildImage(image, recipe), BuildStatus::ok);
  sim::SimConfig config;
  config.initialFlash.assign(kSimFlashBytes, 0xFF);
  const std::string identity = "Lumo 7150 NBT ENG";
  std::copy(identity.begin(), identity.end(),
            config.initialFlash.begin() + sim::kIdentityRecordAddress);
  config.initialFlash[sim::kIdentityRecordAddress + identity.size()] = 0;
  std::vector<uint8_t> bytes = test::readBytes(image);
  std::copy(bytes.begin() + kStartBlockFileOffset, bytes.end(),
            config.initialFlash.begin() + kEraseStartAddress);
  startSim(Handheld::inBootloader, config);
  RunResult r = run("verify '" + image + "' --plain" + port());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("the flash holds the image"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("the image's language \"JPN\" differs from the handheld's \"ENG\""),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(flashUnchanged());
}

// Runs in `directory` while it lives.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& directory)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~InDirectory() { std::filesystem::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

// The path bound (259 characters) is the download's and the resume
// record's: a short name typed in a deep directory is written; a path that
// is itself too long is refused with the reason, before the link opens.
TEST_F(VkflashReasons, APathBoundAppliesToThePathTheDownloadKeeps) {
  startSim(Handheld::inBootloader);
  std::filesystem::path deep = dir.path();
  while (deep.string().size() < kMaxPath + 8) deep /= std::string(60, 'd');
  std::filesystem::create_directories(deep);
  ImageRecipe recipe;
  recipe.totalSize = kSmallImage;
  const std::string image = (deep / "rom.nbf").string();
  ASSERT_EQ(buildImage(image, recipe), BuildStatus::ok);

  RunResult whole = run("flash --yes '" + image + "'" + port());
  EXPECT_EQ(whole.exitCode, 104) << whole.err;
  EXPECT_NE(whole.err.find("longer than 259 characters, the bound of the path the download opens"),
            std::string::npos)
      << whole.err;
  EXPECT_TRUE(sim_->commandLines().empty());
  EXPECT_TRUE(flashUnchanged());

  InDirectory here(deep);
  RunResult typed = run("flash --yes rom.nbf" + port());
  EXPECT_EQ(typed.exitCode, 0) << typed.err;
  EXPECT_NE(typed.err.find("the resume record names it as rom.nbf"), std::string::npos)
      << typed.err;
  EXPECT_TRUE(sim_->ranImage());
  std::vector<uint8_t> bytes = test::readBytes(image);
  std::vector<uint8_t> body(bytes.begin() + kStartBlockFileOffset, bytes.end());
  EXPECT_EQ(sim_->flashBytes(kEraseStartAddress, static_cast<uint32_t>(body.size())), body);
}

// The look for a waiting bootloader gives each port its limit: an echo
// within it is found, a later one is not.
TEST_F(VkflashReasons, ALookForAWaitingBootloaderKeepsItsLimit) {
  const struct {
    uint32_t echoAfterMs;
    bool found;
  } cases[] = {{kBootloaderProbeLimitMs / 3, true}, {kBootloaderProbeLimitMs * 2, false}};
  setTimeScale(std::max(timeScale(), kTimingScale));
  for (const auto& c : cases) {
    sim::SimConfig config;
    config.faults.portTestDelayMs = c.echoAfterMs;
    startSim(Handheld::inBootloader, config);
    LinkOptions options;
    options.ports = {portChoiceFor(sim_->portPath())};
    std::optional<std::string> port = findWaitingBootloader(options);
    EXPECT_EQ(port.has_value(), c.found) << c.echoAfterMs;
    if (port) {
      EXPECT_EQ(*port, sim_->portPath());
    }
    sim_.reset();
  }
}

}  // namespace
}  // namespace vk
