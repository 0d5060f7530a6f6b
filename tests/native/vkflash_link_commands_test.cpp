// Runs the built vkflash against the virtual handheld: `identity` and
// `flash`, their output, their exit codes and their one error line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "native/vkflash_sim_fixture.h"
#include "platform/file_system.h"

namespace vk {
namespace {

using test::RunResult;
using test::VkflashLinkCommands;

// Expects the values the default simulator configuration reports for its model, bootloader kind
// and language.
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

// 180256 + 3 × 131072 = 573472 bytes.
TEST_F(VkflashLinkCommands, FlashWritesTheImageAndReportsProgress) {
  startSim();
  ImageRecipe recipe;
  recipe.totalSize = 180256 + 3 * 131072;
  // The path is single-quoted for the shell.
  RunResult r = run("flash --yes '" + image(recipe) + "'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A successful flash prints nothing on stderr.
  EXPECT_TRUE(r.err.empty()) << r.err;
  // Not a terminal: a plain progress line at each tenth, not one per percent.
  size_t progressLines = 0;
  // Each search starts one character past the last match, so every occurrence is counted once.
  for (size_t at = r.out.find("progress "); at != std::string::npos;
       at = r.out.find("progress ", at + 1)) {
    ++progressLines;
  }
  // Eleven lines matches the tenths 0%, 10%, …, 100%. The 38% check below fails if a line is
  // printed per percent.
  EXPECT_EQ(progressLines, 11u) << r.out;
  EXPECT_NE(r.out.find("progress 30% ("), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("progress 38%"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("progress 100%"), std::string::npos) << r.out;
  // The image must also have been started on the handheld, not just written.
  EXPECT_TRUE(sim_->ranImage());
}

TEST_F(VkflashLinkCommands, FlashRefusesToWriteWithoutConsentWhenNotInteractive) {
  startSim();
  RunResult r = run("flash '" + image() + "'");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("--yes"), std::string::npos);
  // Refusal happens before any byte reaches the handheld.
  EXPECT_EQ(sim_->bytesReceived(), 0u);
}

// flags are extra identity options; link is the JSON "link" value expected; portTest is the first
// command line the simulator must receive.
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
  // A node named ttyUSB0 in the scratch directory looks like a USB-serial node to the name check.
  config.linkPath = dir.file("ttyUSB0");
  startSim(config);
  RunResult r = run(std::string("identity --json ") + GetParam().flags);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["link"], GetParam().link);
  // Asserted first so that front() is never called on an empty list.
  ASSERT_FALSE(sim_->commandLines().empty());
  // The port test line, with its carriage return, shows which link was chosen on the wire.
  EXPECT_EQ(sim_->commandLines().front(), GetParam().portTest);
}

INSTANTIATE_TEST_SUITE_P(
    Vkflash, VkflashLinkKinds,
    ::testing::Values(LinkKindCase{"ByName", "", "USB", "USB Port Test\r"},
                      LinkKindCase{"Usb", "--usb", "USB", "USB Port Test\r"},
                      LinkKindCase{"Serial", "--serial", "serial", "COM1 Port Test\r"}),
    [](const ::testing::TestParamInfo<LinkKindCase>& info) { return info.param.name; });

// A usage error (exit 2), refused before anything is sent.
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
  // Moves a real image there, so the refusal comes from the length and not from a missing file.
  std::filesystem::rename(image(), path);
  RunResult r = run("flash --yes '" + path + "'");
  EXPECT_EQ(r.exitCode, 104) << r.err;
  // Exactly one stderr line.
  EXPECT_EQ(lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("longer than"), std::string::npos) << r.err;
  EXPECT_EQ(sim_->bytesReceived(), 0u);
}

// setUp adjusts the simulator or the image before the run. reachesHandheld states whether any byte
// may reach the simulator. An empty errorWords always matches, since find("") returns 0. extraArgs
// is appended to the command.
struct FailureCase {
  const char* name;
  int exitCode;
  void (*setUp)(sim::SimConfig&, ImageRecipe&);
  bool reachesHandheld;
  const char* errorWords = "";  // in the one error line
  const char* extraArgs = "";
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class VkflashFlashFailures : public VkflashLinkCommands,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VkflashFlashFailures, ExitWithTheErrorNumberAndOneLine) {
  sim::SimConfig config;
  ImageRecipe recipe;
  // Must run before startSim, because the configuration is consumed when the simulator starts.
  GetParam().setUp(config, recipe);
  startSim(config);
  RunResult r = run("flash --yes '" + image(recipe) + "' " + GetParam().extraArgs);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
  EXPECT_EQ(lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find(GetParam().errorWords), std::string::npos) << r.err;
  // The one error line must contain the exit number as text.
  EXPECT_NE(r.err.find(std::to_string(GetParam().exitCode)), std::string::npos) << r.err;
  // Distinguishes failures caught locally (checksum, start block, model, size) from ones found
  // while talking to the handheld.
  EXPECT_EQ(sim_->bytesReceived() > 0, GetParam().reachesHandheld);
  // No failure case may leave the image started.
  EXPECT_FALSE(sim_->ranImage());
}

// Blocks are 131072 = 0x20000 bytes from 0x2C000, so block 2 is at 0x2C000 + 2 × 0x20000 =
// 0x6C000. LargerThanTheFlash changes nothing in the setup: only --flash-mb 1 makes the default
// image too large, and it is refused before sending.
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
        // The identity is read before the question, so the query's own
        // limit ends the run.
        FailureCase{"IdentityNeverAnswered", 116,
                    [](sim::SimConfig& c, ImageRecipe&) { c.faults.silentFromLine = "rbmc"; },
                    true},
        FailureCase{"BlockRefused", 113,
                    [](sim::SimConfig& c, ImageRecipe&) { c.faults.failBlock = 0; }, true,
                    "refused the data block at flash address 0x0002C000 (131072 bytes) "
                    "(answer \"F\")"},
        FailureCase{"LaterBlockRefused", 113,
                    [](sim::SimConfig& c, ImageRecipe&) { c.faults.failBlock = 2; }, true,
                    "refused the data block at flash address 0x0006C000"},
        FailureCase{"EraseRefused", 113,
                    [](sim::SimConfig& c, ImageRecipe&) { c.faults.failErase = true; }, true,
                    "refused the erase of 0x00024000-0x001FFFDF (answer \"F\")"},
        FailureCase{"HandheldHangsUp", 113,
                    [](sim::SimConfig& c, ImageRecipe&) { c.faults.dropAfterBytes = 200000; }, true,
                    "the link was lost during the data block at flash address 0x0004C000"},
        FailureCase{"HandheldFallsSilent", 113,
                    [](sim::SimConfig& c, ImageRecipe&) { c.faults.silentAfterBlock = 0; }, true,
                    "no answer from the handheld to the data block at flash address 0x0002C000"},
        FailureCase{"NoStartBlock", 104,
                    [](sim::SimConfig&, ImageRecipe& s) { s.totalSize = kBodyFileOffset - 1; },
                    false, "too small to carry a start block"},
        FailureCase{"OtherModel", 100,
                    [](sim::SimConfig&, ImageRecipe& s) { s.modelId = "Zq Lumo q7151"; }, false,
                    "not the Zq Lumo q7150"},
        FailureCase{"LargerThanTheFlash", 110, [](sim::SimConfig&, ImageRecipe&) {}, false,
                    "too large for a 1 MB flash", "--flash-mb 1"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vk
