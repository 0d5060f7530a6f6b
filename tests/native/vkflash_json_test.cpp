// Every vkflash command with --json against the virtual handheld: on
// success, failure and a usage error stdout is exactly one JSON object with
// the shared fields (command, ok, exitCode, error), the exit code is the
// object's, and the error's text is the one stderr shows. Paths keep their
// UTF-8; bytes that are not UTF-8 are \xNN.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "flash/image_builder.h"
#include "native/engine_fixture.h"
#include "native/flash_image_check.h"
#include "native/patch_fixture.h"
#include "native/vkflash_runner.h"
#include "operations/printable.h"
#include "sim/device_sim.h"

namespace vk {
namespace {

using test::RunResult;

// startSim writes each of these names into the scratch directory as a 700-byte file of 0x5A bytes.
// This happens only when a handheld is started, so it is in place before any command runs with
// --work-dir {dir}.
constexpr const char* kLibraries[] = {"GetDeviceData.dll", "VkOrb_WriteJumpCode.dll"};

// What the case's handheld is.
enum class Handheld { none, bootloader, system, patchSame, patchDifferent, onBattery };

// One row of the parameterised table: a single vkflash run with --json, and what its report and
// exit code must be.
struct JsonCase {
  // Used as the gtest test name by the instantiation's lambda and by PrintTo, so it must be unique
  // and a valid identifier.
  const char* name;
  Handheld handheld;
  const char* before;   // a command that must succeed first, or ""
  const char* args;     // {image} {bad} {dir} {port} {rapi} {work} are filled in
  // An empty string means the report's "command" must be JSON null, as for an unknown command.
  const char* command;  // the report's command; "" for none
  // Checked three ways: against the process's exit status, against the report's "exitCode", and,
  // when nonzero, against "error.number".
  int exitCode;
  const char* field;  // a field of the command's own that must be there, or ""
};

// gtest prints the parameter with this in test listings and failure messages. Without it gtest
// would dump the struct's raw bytes; with it only the case name is shown.
void PrintTo(const JsonCase& c, std::ostream* os) {
  *os << c.name;
}

// The patch tool's flash: an identity record and an OEM block.
struct PatchFlash : testing::PatchSimTest {
  using PatchSimTest::patternConfig;
};

class VkflashJsonRuns : public ::testing::Test {
 protected:
  // timeScale() is read later by filled() to pass --time-scale to commands that reach the
  // handheld.
  void SetUp() override { setTimeScale(testing::engineTimeScale()); }

  // For Handheld::none no simulator is made and sim_ stays null, so filled() points {port} and
  // {rapi} at values where nothing answers.
  void startSim(Handheld handheld) {
    if (handheld == Handheld::none) return;
    sim::SimConfig config;
    // Patch handhelds start from the patch tool's flash layout. The language is "ENG" or "GER",
    // and the table expects exit 0 for the same language and 6 for a different one.
    if (handheld == Handheld::patchSame || handheld == Handheld::patchDifferent) {
      config = PatchFlash::patternConfig("Lumo 7150 WBT ENG",
                                         handheld == Handheld::patchSame ? "ENG" : "GER");
    }
    // Set after patternConfig so that it overrides whatever flash size that configuration chose.
    config.flashBytes = 4u << 20;
    // Also an override: only the system and on-battery handhelds have their OS enabled. Bootloader
    // and patch handhelds run with it off.
    config.os.enabled = handheld == Handheld::system || handheld == Handheld::onBattery;
    // An AC line status of 0 is what makes the toBootloaderOnBattery case expect exit 111.
    if (handheld == Handheld::onBattery) config.os.acLineStatus = 0;
    sim_ = std::make_unique<sim::DeviceSim>(std::move(config));
    // An ASSERT inside a void helper returns only from the helper. The test body still runs on,
    // but gtest has recorded the failure.
    ASSERT_TRUE(sim_->start());
    for (const char* library : kLibraries) {
      test::writeBytes(dir.file(library), std::vector<uint8_t>(700, 0x5A));
    }
  }

  // The commands that reach no handheld take no --time-scale.
  static bool offline(const std::string& command) {
    // The empty name matches cases with no command, such as "frobnicate", so they get no
    // --time-scale either. "ports" is not in this list, so it does receive one.
    for (const char* name : {"", "version", "info", "make-image"}) {
      if (command == name) return true;
    }
    return false;
  }

  // Replaces every placeholder with its shell-quoted value, then appends --time-scale unless the
  // command is offline. For example, "info --json {image}" with command "info" becomes "info
  // --json '<dir>/rom.nbf'" with nothing appended.
  std::string filled(std::string text, const std::string& command = "identity") const {
    // Without a simulator, {port} names a file that is never created (the identityFails case
    // expects 101), and {rapi} names port 1 on the loopback address.
    std::map<std::string, std::string> values = {
        {"{image}", dir.file("rom.nbf")},
        {"{bad}", dir.file("bad.nbf")},
        {"{dir}", dir.path()},
        {"{port}", sim_ ? sim_->portPath() : dir.file("no-port")},
        {"{rapi}", sim_ ? "127.0.0.1:" + std::to_string(sim_->rapiPort()) : "127.0.0.1:1"},
    };
    for (const auto& [key, value] : values) {
      // The search restarts from the front after each replacement, so every occurrence of a key is
      // filled, not just the first.
      for (size_t at; (at = text.find(key)) != std::string::npos;) {
        text.replace(at, key.size(), test::shellWord(value));
      }
    }
    // The time scale goes after all other arguments, positional ones included.
    if (offline(command)) return text;
    return text + " --time-scale " + std::to_string(timeScale());
  }

  // The default command is "identity", which is not offline. Commands run through this default,
  // such as a case's "before" command, therefore always get --time-scale.
  RunResult run(const std::string& args, const std::string& command = "identity") {
    return test::runVkflash(filled(args, command), dir);
  }

  // Both images are built for every parameterised case, whether or not the case uses them. rom.nbf
  // is the good one; bad.nbf differs only in its checksum, which the table expects to give error
  // 102 for info and flash.
  void makeImages() {
    ImageRecipe recipe;
    // 180256 + 2 × 131072 = 442400 bytes.
    recipe.totalSize = 180256 + 2 * 131072;
    ASSERT_EQ(buildImage(dir.file("rom.nbf"), recipe), BuildStatus::ok);
    recipe.badChecksum = true;
    ASSERT_EQ(buildImage(dir.file("bad.nbf"), recipe), BuildStatus::ok);
  }

  test::ScratchDir dir;
  // Stays null for Handheld::none. filled() tests it before asking for a port or a RAPI port.
  std::unique_ptr<sim::DeviceSim> sim_;
};

class VkflashJson : public VkflashJsonRuns, public ::testing::WithParamInterface<JsonCase> {};

// The shared fields, and the error's text as stderr shows it.
void expectReport(const RunResult& r, const JsonCase& c) {
  // With exceptions off, any parse failure gives a discarded value that is not an object. Since
  // nlohmann rejects text after the top-level value, two objects or a trailing line both fail
  // here.
  nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << "stdout is not one JSON object:\n" << r.out;
  // *c.command is false only for the empty string.
  if (*c.command) {
    EXPECT_EQ(report["command"], c.command);
  } else {
    EXPECT_TRUE(report["command"].is_null());
  }
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(report["exitCode"], r.exitCode);
  // "ok" must be exactly the boolean exitCode == 0.
  EXPECT_EQ(report["ok"], r.exitCode == 0);
  // The "error" key must exist even on success, where it is null.
  ASSERT_TRUE(report.contains("error"));
  if (r.exitCode == 0) {
    EXPECT_TRUE(report["error"].is_null()) << report;
  } else {
    EXPECT_EQ(report["error"]["number"], r.exitCode);
    std::string text = report["error"]["text"].get<std::string>();
    EXPECT_FALSE(text.empty()) << report;
    // The JSON text must occur word for word within stderr, so the two outputs cannot drift apart.
    EXPECT_NE(r.err.find(text), std::string::npos) << text << "\nnot in stderr:\n" << r.err;
  }
  // Only the field's presence is checked, not its value.
  if (*c.field) {
    EXPECT_TRUE(report.contains(c.field)) << c.field << " missing:\n" << report;
  }
}

// Each case builds the images, starts its handheld, runs the optional setup command (which must
// exit 0), then checks the report of the command under test.
TEST_P(VkflashJson, StdoutIsOneReportWithTheSharedFields) {
  const JsonCase& c = GetParam();
  makeImages();
  startSim(c.handheld);
  if (*c.before) {
    // Passes no command name, so the setup run always gets --time-scale.
    RunResult before = run(c.before);
    ASSERT_EQ(before.exitCode, 0) << before.err;
  }
  expectReport(run(c.args, c.command), c);
}

// Short aliases that keep the table rows readable; other handheld kinds are spelled out in full.
constexpr Handheld kNone = Handheld::none;
constexpr Handheld kBoot = Handheld::bootloader;
constexpr Handheld kSystem = Handheld::system;

INSTANTIATE_TEST_SUITE_P(
    Commands, VkflashJson,
    ::testing::Values(
        JsonCase{"versionOk", kNone, "", "version --json", "version", 0, "version"},
        JsonCase{"versionUsage", kNone, "", "version --json --bogus", "version", 2, ""},
        JsonCase{"unknownCommand", kNone, "", "frobnicate --json", "", 2, ""},
        JsonCase{"infoOk", kNone, "", "info --json {image}", "info", 0, "checksumValid"},
        JsonCase{"infoFails", kNone, "", "info --json {bad}", "info", 102, "checksumValid"},
        JsonCase{"infoUsage", kNone, "", "info --json", "info", 2, ""},
        JsonCase{"makeImageOk", kNone, "", "make-image --json {dir}/new.nbf", "make-image", 0,
                 "checksum"},
        JsonCase{"makeImageFails", kNone, "", "make-image --json {image}", "make-image", 1, ""},
        JsonCase{"makeImageUsage", kNone, "", "make-image --json --size x {dir}/n.nbf",
                 "make-image", 2, ""},
        JsonCase{"portsOk", kNone, "", "ports --json --port {port}", "ports", 0, "ports"},
        JsonCase{"portsUsage", kNone, "", "ports --json --usb --serial", "ports", 2, ""},
        JsonCase{"identityOk", kBoot, "", "identity --json --port {port}", "identity", 0,
                 "modelId"},
        JsonCase{"identityFails", kNone, "", "identity --json --port {port}", "identity", 101, ""},
        JsonCase{"identityUsage", kNone, "", "identity --json --bogus", "identity", 2, ""},
        JsonCase{"flashOk", kBoot, "", "flash --yes --json --port {port} {image}", "flash", 0,
                 "phaseSeconds"},
        JsonCase{"flashFails", kBoot, "", "flash --yes --json --port {port} {bad}", "flash", 102,
                 "image"},
        JsonCase{"flashDeclines", kBoot, "", "flash --json --port {port} {image}", "flash", 3,
                 "image"},
        JsonCase{"flashUsage", kNone, "", "flash --json --yes", "flash", 2, ""},
        JsonCase{"flashResumeNothing", kNone, "", "flash --resume --yes --json", "flash", 103, ""},
        JsonCase{"readFlashOk", kBoot, "",
                 "read-flash --json --port {port} 0x20000 0x4000 {dir}/out.bin", "read-flash", 0,
                 "goodBytes"},
        JsonCase{"readFlashFails", kBoot, "",
                 "read-flash --json --port {port} 0x20000 0x4000 {dir}/missing/out.bin",
                 "read-flash", 1, ""},
        JsonCase{"readFlashUsage", kNone, "", "read-flash --json 0xZZ 1 {dir}/x", "read-flash", 2,
                 ""},
        JsonCase{"backupOk", kBoot, "", "backup --json --port {port} --image {image} {dir}/b.bin",
                 "backup", 0, "ranges"},
        JsonCase{"backupFails", kBoot, "", "backup --json --port {port} --image {image} {image}",
                 "backup", 1, ""},
        JsonCase{"backupUsage", kNone, "", "backup --json", "backup", 2, ""},
        JsonCase{"verifyOk", kBoot, "flash --yes --port {port} {image}",
                 "verify --json --port {port} {image}", "verify", 0, "same"},
        JsonCase{"verifyFails", kBoot, "", "verify --json --port {port} {image}", "verify", 113,
                 "firstDifference"},
        JsonCase{"verifyUsage", kNone, "", "verify --json", "verify", 2, ""},
        JsonCase{"restoreOk", kBoot, "backup --port {port} --image {image} {dir}/b.bin",
                 "restore --yes --json --port {port} {dir}/b.bin", "restore", 0, "restored"},
        JsonCase{"restoreFails", kNone, "", "restore --yes --json {dir}/none.bin", "restore", 5,
                 "backup"},
        JsonCase{"restoreUsage", kNone, "", "restore --json", "restore", 2, ""},
        JsonCase{"deviceInfoOk", kSystem, "", "device-info --json --rapi {rapi} --work-dir {dir}",
                 "device-info", 0, "modelId"},
        JsonCase{"deviceInfoFails", kSystem, "", "device-info --json --work-dir {dir}",
                 "device-info", 101, ""},
        JsonCase{"deviceInfoUsage", kNone, "", "device-info --json --bogus", "device-info", 2, ""},
        JsonCase{"deviceInfoBadRapi", kNone, "", "device-info --json --rapi garbage", "device-info",
                 2, ""},
        JsonCase{"patchBadRapi", kNone, "", "patch --json --rapi garbage", "patch", 2, ""},
        JsonCase{"toBootloaderBadRapi", kNone, "", "to-bootloader --json --rapi garbage",
                 "to-bootloader", 2, ""},
        JsonCase{"toBootloaderOk", kSystem, "",
                 "to-bootloader --json --rapi {rapi} --work-dir {dir} --port {port}",
                 "to-bootloader", 0, "port"},
        JsonCase{"toBootloaderOnBattery", Handheld::onBattery, "",
                 "to-bootloader --json --rapi {rapi} --work-dir {dir} --port {port}",
                 "to-bootloader", 111, ""},
        JsonCase{"toBootloaderUsage", kNone, "", "to-bootloader --json --bogus", "to-bootloader", 2,
                 ""},
        JsonCase{"patchSame", Handheld::patchSame, "",
                 "patch --dry-run --json --usb --port {port} --rapi 127.0.0.1:1 --work-dir {dir}",
                 "patch", 0, "outcome"},
        JsonCase{"patchRepairNeeded", Handheld::patchDifferent, "",
                 "patch --dry-run --json --usb --port {port} --rapi 127.0.0.1:1 --work-dir {dir}",
                 "patch", 6, "outcome"},
        JsonCase{"patchUsage", kNone, "", "patch --json --dry-run --restore {image}", "patch", 2,
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A file name for the path tests and the name the JSON must give for it.
struct PathCase {
  const char* name;
  const char* fileName;  // the raw bytes
  const char* inJson;    // how the JSON names it
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.name;
}

// The path tests reuse VkflashJsonRuns only for its scratch directory; they start no handheld.
class VkflashJsonPaths : public VkflashJsonRuns, public ::testing::WithParamInterface<PathCase> {};

// A made image is named in the JSON as its real path would be read back.
TEST_P(VkflashJsonPaths, KeepUtf8AndEscapeOtherBytes) {
  const PathCase& c = GetParam();
  std::string path = dir.file(c.fileName);
  // Called directly, without --time-scale, because make-image and info are offline.
  RunResult made = test::runVkflash("make-image --json " + test::shellWord(path), dir);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  RunResult info = test::runVkflash("info --json " + test::shellWord(path), dir);
  ASSERT_EQ(info.exitCode, 0) << info.err;
  for (const RunResult& r : {made, info}) {
    // This parse throws on invalid JSON, which fails the test.
    nlohmann::json report = nlohmann::json::parse(r.out);
    // Compared with dir.file(), so the directory part must also come through unchanged. In the
    // latin1 case 0xF6 alone is not UTF-8 and must appear as the four characters \xf6. In cutUtf8,
    // the lead byte 0xC3 without a continuation byte is escaped the same way. The control byte
    // 0x01 stays raw in the parsed string.
    EXPECT_EQ(report["file"], dir.file(c.inJson));
  }
}

INSTANTIATE_TEST_SUITE_P(Names, VkflashJsonPaths,
                         ::testing::Values(PathCase{"ascii", "rom.nbf", "rom.nbf"},
                                           PathCase{"utf8", "r\xc3\xb6m-\xe6\x97\xa5.nbf",
                                                    "r\xc3\xb6m-\xe6\x97\xa5.nbf"},
                                           PathCase{"latin1", "r\xf6m.nbf", "r\\xf6m.nbf"},
                                           PathCase{"cutUtf8", "r\xc3.nbf", "r\\xc3.nbf"},
                                           PathCase{"control", "r\x01m.nbf", "r\x01m.nbf"}),
                         [](const auto& info) { return std::string(info.param.name); });

// env is passed to the run as its environment setting; shown is the name expected on the text
// output's file line.
struct LocaleCase {
  const char* name;
  const char* env;
  const char* shown;  // the file line's name
};

class VkflashTextNames : public VkflashJsonRuns,
                         public ::testing::WithParamInterface<LocaleCase> {};

// A UTF-8 locale shows the name as it is; control bytes and bytes that are
// not UTF-8 stay escaped in any locale.
TEST_P(VkflashTextNames, FollowTheLocale) {
  // The name mixes valid UTF-8 (ö as C3 B6), a control byte 0x01 and a lone 0xFF. Under C.UTF-8
  // only the last two are escaped. Under C, ö's two bytes are escaped one by one as well.
  const LocaleCase& c = GetParam();
  std::string path = dir.file("r\xc3\xb6m\x01\xff.nbf");
  // Created without the locale setting; only the info run that follows gets it.
  ASSERT_EQ(test::runVkflash("make-image " + test::shellWord(path), dir).exitCode, 0);
  RunResult info = test::runVkflash("info " + test::shellWord(path), dir, c.env);
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // The label and its padding must match exactly, and the name must end the line.
  EXPECT_NE(info.out.find("file:      " + dir.file(c.shown) + "\n"), std::string::npos) << info.out;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, VkflashTextNames,
    ::testing::Values(LocaleCase{"utf8", "LC_ALL=C.UTF-8", "r\xc3\xb6m\\x01\\xff.nbf"},
                      LocaleCase{"plain", "LC_ALL=C", "r\\xc3\\xb6m\\x01\\xff.nbf"}),
    [](const auto& info) { return std::string(info.param.name); });

// flash --verify's JSON carries the read-back's result and time, and its
// --log the same.
TEST_F(VkflashJsonRuns, FlashVerifyReportsTheReadBack) {
  // Only rom.nbf is used here; bad.nbf is built along with it.
  makeImages();
  startSim(Handheld::bootloader);
  std::string log = dir.file("shop.log");
  RunResult r =
      run("flash --yes --verify --json --port {port} {image} --log " + test::shellWord(log));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json report = nlohmann::json::parse(r.out);
  EXPECT_EQ(report["readBack"]["same"], true);
  // A read-back must take measurable time, so 0 seconds would mean no read-back was timed.
  EXPECT_GT(report["readBack"]["seconds"].get<double>(), 0);
  EXPECT_NE(test::readText(log).find("read back: the flash holds the image"), std::string::npos);
  // Checks the simulator's flash directly, independently of what vkflash reported.
  testing::expectFlashHoldsImage(sim_->flash(), testing::readFile(dir.file("rom.nbf")));
}

// --quiet: a script's yes or no, nothing on stdout; a failure still says why.
TEST_F(VkflashJsonRuns, IdentityQuietPrintsOnlyFailures) {
  startSim(Handheld::bootloader);
  // Exit 0 with empty stdout and stderr is the whole answer in quiet mode.
  RunResult found = run("identity --quiet --port {port}");
  EXPECT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(found.out, "");
  EXPECT_EQ(found.err, "");
  // Built by hand rather than through run(), because run() would fill {port} with the simulator's
  // port. The nonexistent path must still be given --time-scale.
  RunResult missing =
      test::runVkflash("identity --quiet --port " + test::shellWord(dir.file("none")) +
                           " --time-scale " + std::to_string(timeScale()),
                       dir);
  EXPECT_EQ(missing.exitCode, 101);
  EXPECT_EQ(missing.out, "");
  // The failure line carries the error number after the program name.
  EXPECT_NE(missing.err.find("vkflash: error 101: "), std::string::npos) << missing.err;
}

// restore, patch and to-bootloader write to the handheld: --log keeps their
// result beside the flash's.
TEST_F(VkflashJsonRuns, RestoreLogsItsResult) {
  makeImages();
  startSim(Handheld::bootloader);
  // The backup is taken first, so b.bin holds the flash as it was before the image is written.
  ASSERT_EQ(run("backup --port {port} --image {image} {dir}/b.bin").exitCode, 0);
  std::vector<uint8_t> before = sim_->flash();
  // Overwrites the flash, so the restore below has something to undo.
  ASSERT_EQ(run("flash --yes --port {port} {image}").exitCode, 0);
  std::string log = dir.file("shop.log");
  RunResult r = run("restore --yes --port {port} {dir}/b.bin --log " + test::shellWord(log));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string entry = test::readText(log);
  EXPECT_NE(entry.find("vkflash restore: done (exit 0)"), std::string::npos) << entry;
  EXPECT_NE(entry.find("restored: true"), std::string::npos) << entry;
  // The restore must return the flash to the exact bytes from before the flash command.
  EXPECT_EQ(sim_->flash(), before);
}

TEST_F(VkflashJsonRuns, ToBootloaderLogsItsResult) {
  startSim(Handheld::system);
  std::string log = dir.file("shop.log");
  RunResult r = run("to-bootloader --rapi {rapi} --work-dir {dir} --port {port} --log " +
                    test::shellWord(log));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string entry = test::readText(log);
  EXPECT_NE(entry.find("vkflash to-bootloader: done (exit 0)"), std::string::npos) << entry;
  // The log must name the port the simulator answers on.
  EXPECT_NE(entry.find("port: " + sim_->portPath()), std::string::npos) << entry;
  // The command must have made exactly one write-area call to the handheld's OS.
  EXPECT_EQ(sim_->os()->writeAreaCalls(), 1);
}

}  // namespace
}  // namespace vk
