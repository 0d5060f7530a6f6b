// `vkflash patch` and interrupts (SIGINT, SIGTERM, SIGHUP) at each step of
// the repair: before the erase the program ends at once and nothing is
// erased; from the erase on it answers each interrupt with a line that says
// why it waits, writes and reads the block back, and only then ends (130).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "native/patch_fixture.h"
#include "native/vkflash_runner.h"

extern char** environ;

namespace vk::testing {
namespace {

constexpr int kInterruptedExit = 130;
constexpr uint32_t kWallWaitMs = 60000;
// Coarse enough that the write section lasts a few of the guard's polls.
constexpr double kSignalTimeScale = 0.05;
constexpr auto kBetweenSignals = std::chrono::milliseconds(20);

enum class Moment { beforeErase, afterEraseAnswer, midBlock };

struct SignalCase {
  const char* name;
  int signal;
  Moment moment;
  int count;  // signals sent
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class PatchSignals : public PatchSimTest, public ::testing::WithParamInterface<SignalCase> {
 protected:
  pid_t spawnPatch(const std::string& port) {
    std::string out = (dir_ / "out.txt").string();
    std::string err = (dir_ / "err.txt").string();
    std::vector<std::string> args = {test::kVkflash,
                                     "patch",
                                     "--port",
                                     port,
                                     "--usb",
                                     "--rapi",
                                     "127.0.0.1:1",
                                     "--work-dir",
                                     dir_.string(),
                                     "--time-scale",
                                     std::to_string(timeScale())};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  static int exitCodeOf(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  std::string errText() const { return test::readText((dir_ / "err.txt").string()); }
};

TEST_P(PatchSignals, NothingEndsTheProgramBetweenTheEraseAndTheReadBack) {
  const SignalCase& c = GetParam();
  setTimeScale(std::max(engineTimeScale(), kSignalTimeScale));
  sim::SimConfig config = patternConfig("Lumo 7150 WBT ENG", "GER");
  // Slow enough that the block takes a while on the wire.
  config.bytesPerSecond = 11520;
  startSim(config);
  original_ = sim_->flashBytes(kBlock, kBlockBytes);
  pid_t pid = spawnPatch(sim_->portPath());
  ASSERT_GT(pid, 0);
  const char* at = c.moment == Moment::beforeErase ? "3dc00 300" : "wdata 20000 4000";
  bool reached = sim_->waitForLine(at, kWallWaitMs);
  if (c.moment == Moment::midBlock) {
    std::this_thread::sleep_for(scaled(patch::kBeforeBlockDataMs + 700));
  }
  for (int i = 0; i < c.count; ++i) {
    // Apart, so that the second is not merged into a first still pending.
    if (i > 0) std::this_thread::sleep_for(kBetweenSignals);
    kill(pid, c.signal);
  }
  int code = exitCodeOf(pid);
  ASSERT_TRUE(reached);
  EXPECT_EQ(code, kInterruptedExit) << errText();
  EXPECT_EQ(logTexts().back(), "Interrupted");
  std::string err = errText();
  size_t waits = 0;
  for (size_t at = err.find("waiting:"); at != std::string::npos;
       at = err.find("waiting:", at + 1)) {
    ++waits;
  }
  if (c.moment == Moment::beforeErase) {
    EXPECT_EQ(sim_->eraseCount(), 0);
    EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), original_);
    EXPECT_EQ(waits, 0u);
    return;
  }
  EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), repairedBlock("Lumo 7150 WBT GER"));
  EXPECT_TRUE(logHas("Read back OK"));
  EXPECT_EQ(waits, static_cast<size_t>(c.count)) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Patch, PatchSignals,
    ::testing::Values(SignalCase{"IntBeforeErase", SIGINT, Moment::beforeErase, 1},
                      SignalCase{"IntAfterEraseAnswer", SIGINT, Moment::afterEraseAnswer, 2},
                      SignalCase{"TermAfterEraseAnswer", SIGTERM, Moment::afterEraseAnswer, 1},
                      SignalCase{"HupAfterEraseAnswer", SIGHUP, Moment::afterEraseAnswer, 1},
                      SignalCase{"IntMidBlock", SIGINT, Moment::midBlock, 2},
                      SignalCase{"TermMidBlock", SIGTERM, Moment::midBlock, 1},
                      SignalCase{"HupMidBlock", SIGHUP, Moment::midBlock, 1}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vk::testing

namespace vk::testing {
namespace {

// `vkflash patch` after a write that never completed: never "nothing
// written"; the line names the saved block and the exact command, and that
// command, run as printed, writes the block back.
TEST_F(PatchSimTest, AFailedWriteNamesTheCommandThatWritesTheBlockBack) {
  sim::SimConfig config = patternConfig("Lumo 7150 WBT ENG", "GER");
  config.faults.eraseThenFail = true;
  config.faults.eraseThenFailTimes = patch::kBlockWriteAttempts;
  startSim(config);
  original_ = sim_->flashBytes(kBlock, kBlockBytes);
  std::string err = (dir_ / "err.txt").string();
  std::string common = " --rapi 127.0.0.1:1 --time-scale " + std::to_string(timeScale()) + " 2>" +
                       test::shellWord(err) + " >/dev/null </dev/null";
  std::string run = std::string(test::kVkflash) + " patch --usb --port " +
                    test::shellWord(sim_->portPath()) + " --work-dir " +
                    test::shellWord(dir_.string()) + common;
  int status = std::system(("bash -c " + test::shellWord(run)).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), std::vector<uint8_t>(kBlockBytes, 0xFF));
  std::string line = test::readText(err);
  EXPECT_EQ(line.find("nothing written"), std::string::npos) << line;
  EXPECT_NE(line.find("may be blank"), std::string::npos) << line;
  size_t at = line.find("vkflash patch --restore ");
  ASSERT_NE(at, std::string::npos) << line;
  std::string command = line.substr(at, line.find('\n', at) - at);
  EXPECT_NE(command.find(sim_->portPath()), std::string::npos) << command;
  // From the work directory, as a user would: the block it replaces is
  // saved there.
  std::string again = "cd " + test::shellWord(dir_.string()) + " && " + test::kVkflash +
                      command.substr(std::string("vkflash").size()) + common;
  status = std::system(("bash -c " + test::shellWord(again)).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << test::readText(err);
  EXPECT_EQ(sim_->flashBytes(kBlock, kBlockBytes), original_);
}

}  // namespace
}  // namespace vk::testing
