// The built vkflash against the virtual handheld's operating system:
// device-info, to-bootloader, and the resume record of flash.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "flash/image_builder.h"
#include "flash/rom_image.h"
#include "native/engine_fixture.h"
#include "native/pty_runner.h"
#include "native/vkflash_runner.h"
#include "platform/settings_store.h"
#include "sim/device_sim.h"

namespace vk {
namespace {

using test::RunResult;

// The two library files that startSim writes into the scratch directory, each as 700 bytes of
// 0x5A; the to-bootloader test compares the handheld's \Windows\VkOrb_WriteJumpCode.dll with the
// copy written here.
constexpr const char* kLibraries[] = {"GetDeviceData.dll", "VkOrb_WriteJumpCode.dll"};

// Each test starts a DeviceSim, then runs the built vkflash with run(), building its command line
// from the option helpers below; rapi() and port() read sim_, so they need startSim to have run
// first.
class VkflashSessionCommands : public ::testing::Test {
 protected:
  // SetUp sets the tests' time scale to the engine tests' scale, and scale() passes the same value
  // to vkflash, so the tool and the virtual handheld run at one pace.
  void SetUp() override { setTimeScale(testing::engineTimeScale()); }

  // withOs always overwrites os.enabled, so an enabled flag set by the caller is ignored; passing
  // false starts the handheld without its system, as the resume and bootloader-only tests do.
  void startSim(sim::OsConfig os = {}, bool withOs = true) {
    sim::SimConfig config;
    // 4u << 20 is 4 MiB of flash, the same size every other sim in these tests gets.
    config.flashBytes = 4u << 20;
    os.enabled = withOs;
    config.os = os;
    sim_ = std::make_unique<sim::DeviceSim>(std::move(config));
    // An ASSERT failure here returns only from startSim, not from the calling test, so the test
    // body still runs on after a sim that failed to start.
    ASSERT_TRUE(sim_->start());
    // The libraries are written after each start, so a test that restarts the sim simply
    // overwrites the same two files.
    for (const char* library : kLibraries) {
      test::writeBytes(dir.file(library), std::vector<uint8_t>(700, 0x5A));
    }
  }

  // Each option helper returns its flag with a leading space, so they can be appended to a command
  // without separators; paths are wrapped in single quotes for the shell.
  std::string scale() const { return " --time-scale " + std::to_string(timeScale()); }
  std::string rapi() const { return " --rapi 127.0.0.1:" + std::to_string(sim_->rapiPort()); }
  std::string workDir() const { return " --work-dir '" + dir.path() + "'"; }
  std::string port() const { return " --port '" + sim_->portPath() + "'"; }

  RunResult run(const std::string& args) { return test::runVkflash(args, dir); }

  // The tests treat a successful openForRead on this store as "an interrupted-update record
  // exists", and a failed one as "no record".
  std::unique_ptr<SettingsStore> settings() const {
    return makePlatformSettingsStore(dir.file("config/vkflash/settings"));
  }

  test::ScratchDir dir;
  std::unique_ptr<sim::DeviceSim> sim_;
};

TEST_F(VkflashSessionCommands, DeviceInfoAsJson) {
  sim::OsConfig os;
  // The three device-data slots are the ROM version with its language, the model, and the flash
  // size in MB. The test expects "3.10.02 CHT" to be split into romVersion 3.10.02 and
  // languageCode CHT (named TChinese), the trailing " Ser" to be dropped from the model, and "32"
  // to be reported as the number 32.
  os.deviceData = {"3.10.02 CHT", "Zq Lumo q7150 Ser", "32"};
  startSim(os);
  RunResult r = run("device-info --json" + rapi() + workDir() + scale());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json info = nlohmann::json::parse(r.out);
  EXPECT_EQ(info["modelId"], "Zq Lumo q7150");
  EXPECT_EQ(info["romVersion"], "3.10.02");
  EXPECT_EQ(info["languageCode"], "CHT");
  EXPECT_EQ(info["languageName"], "TChinese");
  EXPECT_EQ(info["flashSizeMB"], 32);
  EXPECT_EQ(info["link"], "serial");
  // Success must write nothing to stderr.
  EXPECT_EQ(r.err, "");
}

// One failure case: name becomes the test's suffix, neverConnect sets the OS's neverSignal, and
// noEndpoint leaves --rapi off the command line.
struct InfoFailure {
  const char* name;
  const char* model;
  bool neverConnect;
  bool noEndpoint;
  int exitCode;
  const char* text;
};

class DeviceInfoFailures : public VkflashSessionCommands,
                           public ::testing::WithParamInterface<InfoFailure> {};

TEST_P(DeviceInfoFailures, ExitWithTheErrorNumberAndOneLine) {
  sim::OsConfig os;
  // Only the model slot is replaced; the version and size slots keep OsConfig's defaults.
  os.deviceData[1] = GetParam().model;
  os.neverSignal = GetParam().neverConnect;
  startSim(os);
  RunResult r =
      run("device-info" + (GetParam().noEndpoint ? std::string() : rapi()) + workDir() + scale());
  EXPECT_EQ(r.exitCode, GetParam().exitCode);
  // Each failure must write exactly one line to stderr, and that line must carry the case's text.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().text), std::string::npos) << r.err;
}

// A wrong model exits 117; a system that never connects and a missing --rapi both exit 101, and
// they are told apart only by their text.
INSTANTIATE_TEST_SUITE_P(Failures, DeviceInfoFailures,
                         ::testing::Values(InfoFailure{"otherModel", "Zq Lumo q7000", false, false,
                                                       117, "not a Zq Lumo q7150"},
                                           InfoFailure{"neverConnects", "Zq Lumo q7150", true,
                                                       false, 101, "did not connect"},
                                           InfoFailure{"noEndpoint", "Zq Lumo q7150", false, true,
                                                       101, "no remote API was named"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VkflashSessionCommands, ToBootloaderSwitchesAndFindsTheLink) {
  startSim();
  RunResult r = run("to-bootloader" + rapi() + workDir() + port() + scale());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("the bootloader answers on " + sim_->portPath()), std::string::npos)
      << r.out;
  // A successful switch calls writeArea once, and the jump-code library on the handheld must match
  // the scratch copy byte for byte.
  EXPECT_EQ(sim_->os()->writeAreaCalls(), 1);
  EXPECT_EQ(sim_->os()->file("\\Windows\\VkOrb_WriteJumpCode.dll"),
            test::readBytes(dir.file("VkOrb_WriteJumpCode.dll")));
}

// ac is the AC line status the sim reports; writeAreaCalls is 1 exactly when the switch is made.
struct BatteryCase {
  const char* name;
  int ac;
  bool allow;
  int exitCode;
  int writeAreaCalls;
};

class ToBootloaderPower : public VkflashSessionCommands,
                          public ::testing::WithParamInterface<BatteryCase> {};

TEST_P(ToBootloaderPower, RefusesOnBatteryUnlessAllowed) {
  sim::OsConfig os;
  os.acLineStatus = GetParam().ac;
  startSim(os);
  RunResult r = run("to-bootloader" + rapi() + workDir() + port() + scale() +
                    (GetParam().allow ? " --allow-battery" : ""));
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
  EXPECT_EQ(sim_->os()->writeAreaCalls(), GetParam().writeAreaCalls);
}

// Status 0 and the unknown status 255 both exit 111 without --allow-battery and switch with it,
// while -1, a status that cannot be read, exits 101.
INSTANTIATE_TEST_SUITE_P(Statuses, ToBootloaderPower,
                         ::testing::Values(BatteryCase{"battery", 0, false, 111, 0},
                                           BatteryCase{"batteryAllowed", 0, true, 0, 1},
                                           // Unknown is no proof of an adapter.
                                           BatteryCase{"unknownStatus", 255, false, 111, 0},
                                           BatteryCase{"unknownAllowed", 255, true, 0, 1},
                                           BatteryCase{"unreadable", -1, false, 101, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// flash with the remote API named: the device data's flash size (unless
// --flash-mb gives one), model and language are checked while the handheld
// still runs its system; only an image that passes is switched and written.
struct SystemFlashCase {
  const char* name;
  const char* flashSlot;     // GetDeviceData's flash size in MB
  const char* languageSlot;  // its ROM version and language
  const char* extraArgs;
  // Size of the built image in bytes, compared against the MB size that flashSizeSource names.
  uint64_t imageBytes;
  int exitCode;
  const char* sizeSource;  // the JSON's flashSizeSource; nullptr: null
  unsigned sizeMB;         // the JSON's flashSizeMB when a source is named
  bool written;            // switched to the bootloader and written
};

class FlashThroughSystem : public VkflashSessionCommands,
                           public ::testing::WithParamInterface<SystemFlashCase> {};

// 3u << 19 is 3 × 524288 = 1,572,864 bytes, 1.5 MiB: too large for a 1 MB flash, small enough for
// a 4 MB one.
constexpr uint64_t kOneAndAHalfMB = 3u << 19;

TEST_P(FlashThroughSystem, ChecksTheImageBeforeTheSwitch) {
  const SystemFlashCase& c = GetParam();
  sim::OsConfig os;
  // Same slot order as in DeviceInfoAsJson: version and language first, then the model, then the
  // flash size.
  os.deviceData = {c.languageSlot, "Zq Lumo q7150", c.flashSlot};
  startSim(os);
  ImageRecipe recipe;
  recipe.totalSize = c.imageBytes;
  std::string image = dir.file("rom.nbf");
  ASSERT_EQ(buildImage(image, recipe), BuildStatus::ok);
  // A snapshot of the whole flash, so a refused run can be shown to have left every byte
  // unchanged.
  std::vector<uint8_t> before = sim_->flash();

  RunResult r = run("flash --yes --json '" + image + "' " + c.extraArgs + rapi() + workDir() +
                    port() + scale());
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  nlohmann::json out = nlohmann::json::parse(r.out);
  EXPECT_EQ(out["exitCode"], c.exitCode);
  if (c.sizeSource) {
    EXPECT_EQ(out["flashSizeSource"], c.sizeSource);
    EXPECT_EQ(out["flashSizeMB"], c.sizeMB);
  } else {
    EXPECT_TRUE(out["flashSizeSource"].is_null()) << out.dump();
  }
  EXPECT_EQ(sim_->os()->writeAreaCalls(), c.written ? 1 : 0);
  // A refused run, or a dry run, must leave the handheld untouched: the flash is the same, the
  // system still runs, and no jump-code library was copied over.
  if (!c.written) {
    EXPECT_EQ(sim_->flash(), before);
    EXPECT_FALSE(sim_->inBootloader());
    EXPECT_TRUE(sim_->os()->file("\\Windows\\VkOrb_WriteJumpCode.dll") == std::nullopt);
    return;
  }
  // The start block at A + 0x24000 (A is 0), the body right after it.
  std::vector<uint8_t> bytes = test::readBytes(image);
  // Only the image bytes from kStartBlockFileOffset onward are expected on the flash, placed at
  // kSkipAreaSize; anything before that offset is never sent.
  std::vector<uint8_t> sent(bytes.begin() + kStartBlockFileOffset, bytes.end());
  EXPECT_TRUE(sim_->flashBytes(kSkipAreaSize, static_cast<uint32_t>(sent.size())) == sent);
  EXPECT_TRUE(sim_->ranImage());
}

// Tracing the size rule with 1.5 MiB: a device slot of "1" gives 110; "4" gives 0 and a write;
// --flash-mb overrides the slot both ways and becomes the source; a JPN language gives 100;
// --dry-run exits 0 but writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FlashThroughSystem,
    ::testing::Values(SystemFlashCase{"largerThanItsFlash", "1", "1.00.00 ENG", "", kOneAndAHalfMB,
                                      110, "device-info", 1, false},
                      SystemFlashCase{"fitsItsFlash", "4", "1.00.00 ENG", "", kOneAndAHalfMB, 0,
                                      "device-info", 4, true},
                      SystemFlashCase{"flashMbWinsOverALargerFlash", "4", "1.00.00 ENG",
                                      "--flash-mb 1", kOneAndAHalfMB, 110, "--flash-mb", 1, false},
                      SystemFlashCase{"flashMbWinsOverASmallerFlash", "1", "1.00.00 ENG",
                                      "--flash-mb 4", kOneAndAHalfMB, 0, "--flash-mb", 4, true},
                      SystemFlashCase{"otherLanguage", "4", "1.00.00 JPN", "", kOneAndAHalfMB, 100,
                                      "device-info", 4, false},
                      SystemFlashCase{"dryRunStopsBeforeTheSwitch", "4", "1.00.00 ENG", "--dry-run",
                                      kOneAndAHalfMB, 0, "device-info", 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Its system does not answer, a bootloader already waits: the run goes on
// as without a remote API, the size unchecked.
TEST_F(VkflashSessionCommands, FlashWithoutAnAnsweringSystemWritesToTheWaitingBootloader) {
  // Two sims: this one holds the remote API port but never signals, while sim_, started without a
  // system, provides the serial port. So --rapi points at the silent one and --port at sim_.
  sim::SimConfig silentConfig;
  silentConfig.flashBytes = 4u << 20;
  silentConfig.os.enabled = true;
  silentConfig.os.neverSignal = true;
  sim::DeviceSim silent(std::move(silentConfig));
  ASSERT_TRUE(silent.start());
  startSim({}, false);
  ImageRecipe recipe;
  recipe.totalSize = 200000;
  std::string image = dir.file("rom.nbf");
  ASSERT_EQ(buildImage(image, recipe), BuildStatus::ok);
  RunResult r = run("flash --yes --json '" + image + "' --rapi 127.0.0.1:" +
                    std::to_string(silent.rapiPort()) + workDir() + port() + scale());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json out = nlohmann::json::parse(r.out);
  EXPECT_TRUE(out["flashSizeSource"].is_null()) << out.dump();
  EXPECT_NE(r.err.find("did not connect over the remote API"), std::string::npos) << r.err;
  EXPECT_TRUE(sim_->ranImage());
  // The flash goes only through sim_'s waiting bootloader; the silent system is never asked to
  // switch.
  EXPECT_EQ(silent.os()->writeAreaCalls(), 0);
}

// On battery the switch needs --allow-battery; refused, or with a power
// status that cannot be read, the handheld keeps its system and its flash.
TEST_F(VkflashSessionCommands, FlashOnBatterySwitchesOnlyWhenAllowed) {
  const struct {
    int ac;
    const char* args;
    int exitCode;
    const char* says;
  } cases[] = {
      {0, "", 111, "warning 111: the handheld runs on battery"},
      {0, " --allow-battery", 0, "going on as asked"},
      {-1, " --allow-battery", 101, "error 101: the handheld's power status cannot be read"},
  };
  for (const auto& c : cases) {
    // The previous case's sim is destroyed before a new one starts, so each case gets fresh flash
    // and a writeArea count starting from zero.
    sim_.reset();
    sim::OsConfig os;
    os.acLineStatus = c.ac;
    startSim(os);
    ImageRecipe recipe;
    recipe.totalSize = 200000;
    std::string image = dir.file("rom.nbf");
    ASSERT_EQ(buildImage(image, recipe), BuildStatus::ok);
    std::vector<uint8_t> before = sim_->flash();
    RunResult r =
        run("flash --yes '" + image + "'" + c.args + rapi() + workDir() + port() + scale());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(sim_->os()->writeAreaCalls(), c.exitCode == 0 ? 1 : 0) << c.args;
    // The flash changes exactly when the run exits 0, so a refused or failed switch leaves the
    // whole flash as it was.
    EXPECT_EQ(sim_->flash() != before, c.exitCode == 0) << c.args;
  }
}

// The question comes before the switch: "no" leaves the handheld in its
// system; "yes" is not asked again at the bootloader.
TEST_F(VkflashSessionCommands, FlashAsksBeforeTheSwitch) {
  constexpr int kRunLimitMs = 60000;
  constexpr int kScreenLimitMs = 30000;
  const struct {
    const char* answer;
    int exitCode;
    int writeAreaCalls;
  } cases[] = {{"n\n", 3, 0}, {"y\n", 0, 1}};
  for (const auto& c : cases) {
    sim_.reset();
    startSim();
    ImageRecipe recipe;
    recipe.totalSize = 200000;
    std::string image = dir.file("rom.nbf");
    ASSERT_EQ(buildImage(image, recipe), BuildStatus::ok);
    // No --yes here, so vkflash asks; the pseudo-terminal is 80 columns wide.
    test::PtyRun run(
        test::kVkflash,
        {"flash", image, "--rapi", "127.0.0.1:" + std::to_string(sim_->rapiPort()), "--work-dir",
         dir.path(), "--port", sim_->portPath(), "--time-scale", std::to_string(timeScale())},
        80);
    ASSERT_TRUE(run.waitFor("[y/N] ", kScreenLimitMs)) << run.screen();
    // The model, language, version and flash size in the question come from the default OsConfig
    // device data, because this case sets none.
    EXPECT_NE(run.screen().find("Switch the Zq Lumo q7150 (ENG 1.00.00, 64 MB flash) to its "
                                "bootloader and write " +
                                image + " (ENG 1.00.00)?"),
              std::string::npos)
        << run.screen();
    // While the question waits, nothing has been switched yet.
    EXPECT_EQ(sim_->os()->writeAreaCalls(), 0);
    run.type(c.answer);
    EXPECT_EQ(run.finish(kRunLimitMs), c.exitCode) << run.screen();
    EXPECT_EQ(sim_->os()->writeAreaCalls(), c.writeAreaCalls) << c.answer;
    EXPECT_EQ(sim_->ranImage(), c.exitCode == 0) << c.answer;
    EXPECT_EQ(sim_->inBootloader(), c.exitCode == 0) << c.answer;
    std::string screen = run.screen();
    // The prompt appears exactly once: find and rfind land on the same match, and waitFor has
    // already shown that there is one.
    EXPECT_EQ(screen.find("[y/N]"), screen.rfind("[y/N]")) << screen;
  }
}

// A build failure is recorded with EXPECT rather than ASSERT, so the path is still returned to the
// caller.
std::string makeImage(const test::ScratchDir& dir, const std::string& name) {
  ImageRecipe recipe;
  recipe.totalSize = 200000;
  std::string path = dir.file(name);
  EXPECT_EQ(buildImage(path, recipe), BuildStatus::ok);
  return path;
}

// With no --rapi the run goes straight to the bootloader; after success the record must be gone.
TEST_F(VkflashSessionCommands, FlashDeletesTheRecordAfterSuccess) {
  startSim({}, false);
  std::string image = makeImage(dir, "rom.nbf");
  RunResult r = run("flash --yes --plain '" + image + "'" + port() + scale());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(settings()->openForRead());
}

TEST_F(VkflashSessionCommands, InterruptedFlashIsResumedByItsRecord) {
  sim::SimConfig config;
  config.flashBytes = 4u << 20;
  // The sim goes silent after block 0, which interrupts the write and gives exit 113.
  config.faults.silentAfterBlock = 0;
  sim_ = std::make_unique<sim::DeviceSim>(std::move(config));
  ASSERT_TRUE(sim_->start());
  std::string image = makeImage(dir, "rom.nbf");
  RunResult failed = run("flash --yes --plain '" + image + "'" + port() + scale());
  ASSERT_EQ(failed.exitCode, 113) << failed.err;
  EXPECT_TRUE(settings()->openForRead());  // the record stays

  sim_.reset();
  startSim({}, false);
  // --resume gets no image path; the image comes from the record left by the failed run.
  RunResult resumed = run("flash --resume --yes --plain" + port() + scale());
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_FALSE(settings()->openForRead());
  EXPECT_TRUE(sim_->ranImage());
  EXPECT_FALSE(sim_->blocks().empty());
}

// The record keeps the port, the handheld and the image's checksum:
// --resume refuses another of any, before anything is erased, and names the
// image it resumes.
TEST_F(VkflashSessionCommands, ResumeWritesOnlyTheRecordedImageToTheRecordedHandheld) {
  // Restarts the sim with its link at a chosen scratch path, a chosen identity record, and a fault
  // setting, where -1 means it never goes silent. The ASSERT inside the lambda returns only from
  // the lambda.
  auto startAt = [this](const std::string& link, const std::string& identity, int silentAfter) {
    sim_.reset();
    sim::SimConfig config;
    config.flashBytes = 4u << 20;
    config.linkPath = dir.file(link);
    config.identityRecord = identity;
    config.faults.silentAfterBlock = silentAfter;
    sim_ = std::make_unique<sim::DeviceSim>(std::move(config));
    ASSERT_TRUE(sim_->start());
  };
  const std::string ours = "Lumo 7150 NBT ENG";
  std::string image = makeImage(dir, "rom.nbf");
  startAt("port3", ours, 0);
  // This interrupted run leaves a record naming port3, this identity, and the 200000-byte image's
  // checksum.
  ASSERT_EQ(run("flash --yes --plain '" + image + "'" + port() + scale()).exitCode, 113);

  // Each refusal differs from the record in exactly one thing: the port, the identity, or the
  // image contents.
  const struct {
    const char* link;
    const char* identity;
    bool changedImage;
    const char* says;
  } refusals[] = {
      {"port4", "Lumo 7150 NBT ENG", false, "went to the handheld on"},
      {"port3", "Lumo 7150 WBT ENG", false, "went to another handheld"},
      {"port3", "Lumo 7150 NBT ENG", true, "changed after the update was interrupted"},
  };
  for (const auto& c : refusals) {
    ImageRecipe other;
    other.totalSize = 210000;
    // Only the last case rebuilds the image, at 210000 bytes, so its checksum no longer matches
    // the record.
    if (c.changedImage) {
      ASSERT_EQ(buildImage(image, other), BuildStatus::ok);
    }
    startAt(c.link, c.identity, -1);
    RunResult refused = run("flash --resume --yes --plain" + port() + scale());
    // Every refusal exits 2, erases nothing, and keeps the record for a later resume.
    EXPECT_EQ(refused.exitCode, 2) << c.says << "\n" << refused.err;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    EXPECT_EQ(sim_->eraseCount(), 0) << c.says;
    EXPECT_TRUE(settings()->openForRead()) << c.says;
  }

  // The image is rebuilt at 200000 bytes under the same path, so its checksum matches the record
  // again and the resume is accepted.
  ASSERT_EQ(makeImage(dir, "rom.nbf"), image);
  startAt("port3", ours, -1);
  RunResult resumed = run("flash --resume --yes --plain" + port() + scale());
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("resuming the interrupted update: " + image), std::string::npos)
      << resumed.err;
  EXPECT_TRUE(sim_->ranImage());
  EXPECT_FALSE(settings()->openForRead());

  // Interrupted again, then the wizard rewrote the record for another image:
  // the values kept for the first are stale and not held against it.
  startAt("port3", ours, 0);
  ASSERT_EQ(run("flash --yes --plain '" + image + "'" + port() + scale()).exitCode, 113);
  std::string wizards = makeImage(dir, "wizard.nbf");
  // This points the record's FlashFile at another image; with it the resume is accepted on port4,
  // so the port kept for the first image is not held against it.
  settings()->create()->setValue("FlashFile", kValueText,
                                 reinterpret_cast<const uint8_t*>(wizards.data()),
                                 static_cast<uint32_t>(wizards.size()));
  startAt("port4", ours, -1);
  RunResult stale = run("flash --resume --yes --plain" + port() + scale());
  EXPECT_EQ(stale.exitCode, 0) << stale.err;
  EXPECT_NE(stale.err.find("resuming the interrupted update: " + wizards), std::string::npos)
      << stale.err;
}

TEST_F(VkflashSessionCommands, ResumeSaysWhenThereIsNothingToResume) {
  RunResult nothing = run("flash --resume --yes");
  // With no record at all the run exits 103 before any port is named.
  EXPECT_EQ(nothing.exitCode, 103);
  // The line carries the number the exit code is.
  EXPECT_NE(nothing.err.find("error 103: no interrupted update is recorded"), std::string::npos)
      << nothing.err;

  std::unique_ptr<SettingsKey> key = settings()->create();
  const uint8_t one[] = {1, 0, 0, 0};
  const std::string gone = dir.file("gone.nbf");
  // A record with Flash set to the four bytes {1, 0, 0, 0} and FlashFile naming an image that was
  // never created; the run must exit 103 and name that path.
  key->setValue("Flash", kValueNumber, one, sizeof one);
  key->setValue("FlashFile", kValueText, reinterpret_cast<const uint8_t*>(gone.data()),
                static_cast<uint32_t>(gone.size()));
  RunResult missing = run("flash --resume --yes");
  EXPECT_EQ(missing.exitCode, 103);
  EXPECT_NE(missing.err.find("error 103: the interrupted update's image " + gone + " is gone"),
            std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace vk
