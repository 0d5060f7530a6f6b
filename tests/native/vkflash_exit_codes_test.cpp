// `vkflash --help` ends with every exit code vkflash has, and the README's
// table says the same.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "cli/exit_codes.h"
#include "flash/error_codes.h"
#include "native/vkflash_runner.h"

namespace vk {
namespace {

using ExitTable = std::map<int, std::string>;

// Rows of `pattern` (code in group 1, meaning in group 2) in `text`; a code
// listed twice is recorded as "twice".
ExitTable rowsOf(const std::string& text, const std::regex& pattern) {
  ExitTable rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, pattern)) continue;
    int code = std::stoi(m[1]);
    rows[code] = rows.count(code) ? "twice" : m[2].str();
  }
  return rows;
}

ExitTable helpTable() {
  test::ScratchDir dir;
  test::RunResult help = test::runVkflash("--help", dir);
  EXPECT_EQ(help.exitCode, 0);
  size_t footer = help.out.find("Exit codes:\n");
  EXPECT_NE(footer, std::string::npos) << help.out;
  if (footer == std::string::npos) return {};
  return rowsOf(help.out.substr(footer), std::regex("  (\\d+) +(.+)"));
}

ExitTable readmeTable() {
  std::ifstream in(std::string(VK_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  return rowsOf(text.str(), std::regex("\\| (\\d+) \\| (.+) \\|"));
}

TEST(VkflashExitCodes, HelpListsEveryCodeOnceAndTheReadmeAgrees) {
  ExitTable help = helpTable();
  const int kOnBattery = 111;  // to-bootloader's warning number
  const int codes[] = {
      cli::kSuccessExitCode,
      cli::kFileExitCode,
      cli::kUsageExitCode,
      cli::kDeclinedExitCode,
      cli::kReadFailedExitCode,
      cli::kBadBackupExitCode,
      cli::kRepairNeededExitCode,
      cli::kInterruptedExitCode,
      kOnBattery,
      exitCodeOf(ErrorPage::incompatibleImage),
      exitCodeOf(ErrorPage::noLink),
      exitCodeOf(ErrorPage::checksum),
      exitCodeOf(ErrorPage::imageNotFound),
      exitCodeOf(ErrorPage::cannotOpenImage),
      exitCodeOf(ErrorPage::imageTooLarge),
      exitCodeOf(ErrorPage::updateFailed),
      exitCodeOf(ErrorPage::identityInvalid),
      exitCodeOf(ErrorPage::invalidModel),
  };
  for (int code : codes) {
    ASSERT_TRUE(help.count(code)) << "exit " << code << " is not in vkflash --help";
    EXPECT_NE(help[code], "twice") << code;
  }
  EXPECT_EQ(help.size(), std::size(codes)) << "a code in the help that vkflash does not have";
  EXPECT_EQ(readmeTable(), help) << "the README's exit-code table differs from vkflash --help";
}

}  // namespace
}  // namespace vk
