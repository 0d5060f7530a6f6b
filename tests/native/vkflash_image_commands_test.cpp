// Runs the built vkflash binary: `info` exit codes, its one stderr line, its
// JSON, `make-image`, and --help on every command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "flash/rom_image.h"
#include "flash/rom_image_header.h"
#include "native/vkflash_runner.h"

namespace vk {
namespace {

using test::readText;
using test::RunResult;
using test::shellQuoted;

class VkflashCommands : public testing::Test {
 protected:
  // Runs vkflash with `args` (already quoted where needed), under a time limit.
  RunResult run(const std::string& args) { return test::runVkflash(args, dir); }

  std::string makeImage(const std::string& name, const std::string& options = "") {
    RunResult made = run("make-image " + shellQuoted(dir.file(name)) + " " + options);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return dir.file(name);
  }

  test::ScratchDir dir;
};

struct InfoCase {
  const char* title;
  int exitCode;
  const char* errorWords;  // nullptr: stderr stays empty
};

TEST_F(VkflashCommands, InfoExitCodesAndTheirOneLine) {
  std::string good = makeImage("good.nbf", "--size 2097152");
  std::string bad = makeImage("bad.nbf", "--bad-checksum");
  std::string notHex = makeImage("nothex.nbf");
  test::patchBytes(notHex, kChecksumOffset + 1, "G");
  std::string hyphen = makeImage("hyphen.nbf");
  test::patchBytes(hyphen, kChecksumOffset, "-");
  std::filesystem::create_directory(dir.file("folder.nbf"));
  test::writeBytes(dir.file("empty.nbf"), {});
  test::writeBytes(dir.file("short.nbf"), std::vector<uint8_t>(kHeaderSize - 1, '1'));
  std::string justFits = makeImage("fits.nbf", "--size " + std::to_string(2 * 1048576 + 32));
  std::string oneOver = makeImage("over.nbf", "--size " + std::to_string(2 * 1048576 + 33));
  test::writeBytes(dir.file("zeros.nbf"), std::vector<uint8_t>(kBodyFileOffset, 0));
  std::string noStartBlock =
      makeImage("small.nbf", "--size " + std::to_string(kBodyFileOffset - 1));
  std::string wholeStartBlock =
      makeImage("smallest.nbf", "--size " + std::to_string(kBodyFileOffset));
  std::string otherModel = makeImage("other.nbf", "--model 'Zq Lumo q7151'");
  ASSERT_EQ(::mkfifo(dir.file("fifo.nbf").c_str(), 0600), 0);

  const struct {
    std::string args;
    InfoCase expect;
  } cases[] = {
      {shellQuoted(good), {"valid", 0, nullptr}},
      {shellQuoted(good) + " --flash-mb 2", {"valid and fits", 0, nullptr}},
      {shellQuoted(justFits) + " --flash-mb 2", {"last byte at the end", 0, nullptr}},
      {shellQuoted(oneOver) + " --flash-mb 2", {"one byte over", 110, "too large"}},
      {shellQuoted(good) + " --flash-mb 1", {"too large", 110, "too large"}},
      {shellQuoted(bad), {"checksum", 102, "checksum mismatch"}},
      {shellQuoted(bad) + " --flash-mb 1", {"checksum before size", 102, "checksum mismatch"}},
      {shellQuoted(notHex), {"non-hex text", 102, "not hexadecimal"}},
      {shellQuoted(hyphen), {"hyphen at byte 26", 102, "not hexadecimal"}},
      {shellQuoted(dir.file("missing.nbf")), {"missing", 104, "no such file"}},
      {shellQuoted(dir.file("folder.nbf")), {"directory", 104, "directory"}},
      {shellQuoted(dir.file("empty.nbf")), {"empty", 104, "shorter than the 32-byte header"}},
      {shellQuoted(dir.file("short.nbf")), {"short", 104, "shorter than the 32-byte header"}},
      {shellQuoted(dir.file("zeros.nbf")), {"all zero", 102, "no checksum text"}},
      {shellQuoted(noStartBlock), {"no whole start block", 104, "too small to carry a start"}},
      {shellQuoted(wholeStartBlock), {"just a start block", 0, nullptr}},
      {shellQuoted(otherModel), {"another model", 100, "not the Zq Lumo q7150"}},
      {"/dev/zero", {"a device", 104, "not a regular file"}},
      {shellQuoted(dir.file("fifo.nbf")), {"a FIFO", 104, "not a regular file"}},
      {"<(cat " + shellQuoted(good) + ")", {"a pipe", 104, "not a regular file"}},
  };
  for (const auto& c : cases) {
    RunResult result = run("info " + c.args);
    EXPECT_EQ(result.exitCode, c.expect.exitCode) << c.expect.title;
    if (c.expect.errorWords == nullptr) {
      EXPECT_EQ(result.err, "") << c.expect.title;
      EXPECT_NE(result.out.find("valid:     yes"), std::string::npos) << c.expect.title;
    } else {
      EXPECT_NE(result.err.find(c.expect.errorWords), std::string::npos)
          << c.expect.title << ": " << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
          << c.expect.title << ": " << result.err;
      EXPECT_EQ(result.err.back(), '\n') << c.expect.title;
    }
  }
}

// Hostile header bytes: never an abort, never a raw control byte on the
// terminal, always valid JSON.
TEST_F(VkflashCommands, RawHeaderBytesAreShownEscaped) {
  const struct {
    const char* title;
    size_t offset;
    std::string bytes;
  } cases[] = {
      {"invalid UTF-8 in the version", kVersionOffset, "\xff\xfe"},
      {"screen clear in the checksum", kChecksumOffset, "\x1b[2J"},
      {"bell and escape in the model", kModelIdOffset, "\x07\x1b]0;x\x07"},
      {"high bytes in the language", kLanguageOffset, "\x80\xc3\x28"},
  };
  for (const auto& c : cases) {
    std::string image = makeImage("raw.nbf", "--force");
    test::patchBytes(image, c.offset, c.bytes);
    for (const char* format : {"", " --json"}) {
      RunResult result = run("info " + shellQuoted(image) + format);
      std::string where = std::string(c.title) + format;
      EXPECT_GE(result.exitCode, 100) << where << ": " << result.err;
      EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << where;
      EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << where;
      EXPECT_EQ(result.out.find('\x07'), std::string::npos) << where;
      EXPECT_NE(result.out.find("\\x"), std::string::npos) << where << ": " << result.out;
      if (*format != '\0') {
        EXPECT_FALSE(nlohmann::json::parse(result.out, nullptr, false).is_discarded())
            << where << ": " << result.out;
      }
    }
  }
}

TEST_F(VkflashCommands, InfoJsonCarriesTheHeaderAndTheVerdict) {
  std::string image = makeImage("rom.nbf", "--language pot --version 2.1.0 --size 3145728");
  RunResult result = run("info " + shellQuoted(image) + " --json --flash-mb 2");
  EXPECT_EQ(result.exitCode, 110);
  nlohmann::json json = nlohmann::json::parse(result.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << result.out;
  EXPECT_EQ(json["modelId"], "Zq Lumo q7150");
  EXPECT_EQ(json["languageCode"], "pot");
  EXPECT_EQ(json["languageName"], "Portuguese");
  EXPECT_EQ(json["version"], "2.1.0");
  EXPECT_EQ(json["storedChecksum"], json["computedChecksum"]);
  EXPECT_EQ(json["checksumValid"], true);
  EXPECT_EQ(json["sizeBytes"], 3145728);
  EXPECT_EQ(json["sizeMB"], 3);
  EXPECT_EQ(json["fits"], false);
  EXPECT_EQ(json["valid"], false);
  EXPECT_EQ(json["exitCode"], 110);

  RunResult missing = run("info " + shellQuoted(dir.file("missing.nbf")) + " --json");
  nlohmann::json missingJson = nlohmann::json::parse(missing.out, nullptr, false);
  ASSERT_FALSE(missingJson.is_discarded()) << missing.out;
  EXPECT_EQ(missingJson["exitCode"], 104);
  EXPECT_EQ(missing.exitCode, 104);
}

TEST_F(VkflashCommands, MakeImageIsDeterministicAndRefusesOverlongFields) {
  std::string a = makeImage("a.nbf", "--seed 5 --size 100000");
  std::string b = makeImage("b.nbf", "--seed 5 --size 100000");
  std::string c = makeImage("c.nbf", "--seed 6 --size 100000");
  EXPECT_EQ(test::readBytes(a), test::readBytes(b));
  EXPECT_NE(test::readBytes(a), test::readBytes(c));
  RunResult tooLong =
      run("make-image " + shellQuoted(dir.file("x.nbf")) + " --model 'Zq Lumo q71500'");
  EXPECT_EQ(tooLong.exitCode, 2);
  EXPECT_EQ(std::count(tooLong.err.begin(), tooLong.err.end(), '\n'), 1) << tooLong.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.nbf")));
}

// make-image writes what it is asked to, but an image that `info` would
// refuse is called a test image that will not flash; the two agree.
TEST_F(VkflashCommands, MakeImageSaysWhenItsImageWillNotFlash) {
  const struct {
    uint64_t size;
    bool flashable;
  } cases[] = {{100, false}, {kBodyFileOffset - 1, false}, {kBodyFileOffset, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string image = dir.file("size" + std::to_string(c.size) + ".nbf");
    RunResult made = run("make-image " + shellQuoted(image) + " --size " + std::to_string(c.size));
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(std::filesystem::file_size(image), c.size);
    bool warned = made.err.find("test image that will not flash") != std::string::npos;
    EXPECT_EQ(warned, !c.flashable) << made.err;
    if (warned) {
      EXPECT_NE(made.err.find("at least " + std::to_string(kBodyFileOffset)), std::string::npos)
          << made.err;
    }
    EXPECT_EQ(run("info " + shellQuoted(image)).exitCode, c.flashable ? 0 : 104);
  }
}

TEST_F(VkflashCommands, MakeImageKeepsAnExistingFileUnlessForced) {
  std::string image = makeImage("keep.nbf", "--seed 1");
  std::vector<uint8_t> before = test::readBytes(image);
  RunResult again = run("make-image " + shellQuoted(image) + " --seed 2");
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
  EXPECT_EQ(test::readBytes(image), before);
  EXPECT_EQ(run("make-image " + shellQuoted(image) + " --seed 2 --force").exitCode, 0);
  EXPECT_NE(test::readBytes(image), before);
}

TEST_F(VkflashCommands, BadValuesAreUsageErrorsThatSayWhy) {
  std::string out = shellQuoted(dir.file("new.nbf"));
  const struct {
    std::string args;
    const char* errorWords;
  } cases[] = {
      {"identity --time-scale 0", "--time-scale"},
      {"identity --time-scale nan", "'nan'"},
      {"identity --time-scale inf", "'inf'"},
      {"identity --port ''", "--port: must not be empty"},
      {"flash x.nbf --flash-mb 0", "--flash-mb"},
      {"info x.nbf --flash-mb 0", "--flash-mb"},
      {"make-image " + out + " --size -5", "'-5'"},
      {"make-image " + out + " --language XYZ", "'XYZ' is not a language code"},
      {"make-image " + out + " --seed -1", "'-1'"},
      {"frobnicate", "unknown command 'frobnicate'"},
  };
  for (const auto& c : cases) {
    RunResult result = run(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.args << ": " << result.err;
    EXPECT_NE(result.err.find(c.errorWords), std::string::npos) << c.args << ": " << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.nbf")));
}

TEST_F(VkflashCommands, VersionFlagAndCommandAgree) {
  RunResult flag = run("--version");
  RunResult command = run("version");
  EXPECT_EQ(flag.exitCode, 0);
  EXPECT_EQ(command.exitCode, 0);
  EXPECT_NE(flag.out.find("vkflash "), std::string::npos) << flag.out;
  EXPECT_EQ(flag.out, command.out);
}

TEST_F(VkflashCommands, HelpWorksEverywhereAndUsageErrorsAreNotNumberedFailures) {
  for (const char* args :
       {"--help", "info --help", "make-image --help", "version --help", "flash --help"}) {
    RunResult result = run(args);
    EXPECT_EQ(result.exitCode, 0) << args;
    EXPECT_NE(result.out.find("Usage"), std::string::npos) << args;
  }
  // The same kind of value has the same name in every command's help.
  for (const char* args : {"info --help", "flash --help"}) {
    RunResult result = run(args);
    EXPECT_NE(result.out.find("IMAGE"), std::string::npos) << args;
    EXPECT_NE(result.out.find("--flash-mb MB"), std::string::npos) << args << result.out;
  }
  EXPECT_EQ(run("info").exitCode, 2);
  EXPECT_EQ(run("info x.nbf --flash-mb 256").exitCode, 2);
}

}  // namespace
}  // namespace vk
