// Runs the built vkflash binary under a time limit and collects its exit
// code and both output streams.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "portable/image_test_support.h"

namespace vk::test {

constexpr const char* kVkflash = VK_BINARY_DIR "/src/cli/vkflash";
constexpr int kVkflashTimeLimitSeconds = 60;

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string shellQuoted(const std::string& text) {
  return "'" + text + "'";
}

// Any text as one shell word.
inline std::string shellWord(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string readText(const std::string& path) {
  std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// `args` are already quoted where needed; stdin is empty (not a terminal).
// The program's settings (the resume record) live in the scratch directory.
// `env` ("LC_ALL=C ...") is set for the program.
inline RunResult runVkflash(const std::string& args, const ScratchDir& dir,
                            const std::string& env = "") {
  std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  std::string command = env + " XDG_CONFIG_HOME=" + shellQuoted(dir.file("config")) + " timeout " +
                        std::to_string(kVkflashTimeLimitSeconds) + " " + kVkflash + " " + args +
                        " </dev/null >" + shellQuoted(out) + " 2>" + shellQuoted(err);
  // Through bash, so that arguments may use process substitution.
  int status = std::system(("bash -c " + shellWord(command)).c_str());
  RunResult result;
  if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = readText(out);
  result.err = readText(err);
  return result;
}

}  // namespace vk::test
