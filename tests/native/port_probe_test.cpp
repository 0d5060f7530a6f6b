// ports --probe: the port test on every port at once. Only the port that a
// bootloader holds answers, the others say why not, nothing but the port
// test reaches the handheld, and the whole probe lasts one pause and one
// answer limit however many ports stay silent.
#include "cli/port_probe.h"

#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "native/engine_fixture.h"
#include "native/vkflash_runner.h"

namespace vk {
namespace {

// The probe's pause and limit run at this fraction: a silent port costs half
// a second, so that three of them tested one after the other would overrun
// the upper bound by far.
constexpr double kProbeTimeScale = 0.1;
constexpr double kLowerFactor = 0.99;
constexpr double kUpperFactor = 2.0;
constexpr auto kUpperSlack = std::chrono::milliseconds(300);
// The whole probe, nominal: the link's 2 s pause before the port test, then
// 3 s for its answer.
constexpr double kProbeNominalMs = 5000;

// A pseudo-terminal that nothing answers on: its other side is held open
// and never read.
class SilentPort {
 public:
  SilentPort() {
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) path_ = name;
  }
  ~SilentPort() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

class PortProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    setTimeScale(testing::engineTimeScale());
    sim_ = std::make_unique<sim::DeviceSim>(sim::SimConfig{});
    ASSERT_TRUE(sim_->start());
  }

  std::unique_ptr<sim::DeviceSim> sim_;
  double probeMs() const { return kProbeNominalMs * timeScale(); }
  test::ScratchDir dir;
};

TEST_F(PortProbe, AllPortsAtOnceAndOnlyTheHandheldAnswers) {
  setTimeScale(std::max(testing::engineTimeScale(), kProbeTimeScale));
  SilentPort first, second, third;
  ASSERT_FALSE(third.path().empty());
  const std::string absent = dir.file("no-such-port");
  LinkOptions options;
  options.ports = {portChoiceFor(first.path()), portChoiceFor(sim_->portPath()),
                   portChoiceFor(second.path()), portChoiceFor(absent),
                   portChoiceFor(third.path())};
  auto start = std::chrono::steady_clock::now();
  std::vector<cli::ProbeLine> lines = cli::probePorts(options);
  double elapsedMs = testing::wallMs(std::chrono::steady_clock::now() - start);

  const struct {
    AttemptOutcome outcome;
    const char* reason;
  } expected[] = {{AttemptOutcome::noAnswer, "no answer to the port test"},
                  {AttemptOutcome::answered, "the bootloader answered"},
                  {AttemptOutcome::noAnswer, "no answer to the port test"},
                  {AttemptOutcome::cannotOpen, "does not exist"},
                  {AttemptOutcome::noAnswer, "no answer to the port test"}};
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].choice.name, options.ports[i].name);
    EXPECT_EQ(lines[i].outcome, expected[i].outcome) << lines[i].choice.name;
    EXPECT_EQ(lines[i].reason.reason, expected[i].reason) << lines[i].choice.name;
  }
  EXPECT_EQ(cli::answeringPorts(lines), std::vector<std::string>{sim_->portPath()});
  // The port test and nothing more: no unlock, nothing to write with.
  EXPECT_EQ(sim_->commandLines(), std::vector<std::string>{"COM1 Port Test\r"});

  // Each silent port waited the pause and the whole answer limit, all of
  // them at the same time.
  EXPECT_GE(elapsedMs, kLowerFactor * probeMs());
  EXPECT_LT(elapsedMs, kUpperFactor * probeMs() + testing::wallMs(kUpperSlack));
}

// The command: one line per port, the port to name, and an exit code that
// says whether any answered; the handheld is as usable afterwards as before.
TEST_F(PortProbe, TheCommandNamesThePortAndTheHandheldStaysUsable) {
  SilentPort silent;
  const std::string absent = dir.file("no-such-port");
  std::string scale = " --time-scale " + std::to_string(timeScale());
  std::string ports = " --port " + test::shellWord(silent.path()) + " --port " +
                      test::shellWord(sim_->portPath()) + " --port " + test::shellWord(absent);
  test::RunResult text = test::runVkflash("ports --probe" + ports + scale, dir);
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("2. " + sim_->portPath() + " (serial): the bootloader answered\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("1. " + silent.path() + " (serial): no answer to the port test ("),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("3. " + absent + " (serial): does not exist ("), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("name it with --port " + sim_->portPath()), std::string::npos)
      << text.out;

  test::RunResult json = test::runVkflash("ports --probe --json" + ports + scale, dir);
  EXPECT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["answering"], nlohmann::json::array({sim_->portPath()}));
  EXPECT_EQ(report["ports"][1]["bootloaderAnswered"], true);
  EXPECT_EQ(report["ports"][0]["reason"], "no answer to the port test");

  test::RunResult identity =
      test::runVkflash("identity --port " + test::shellWord(sim_->portPath()) + scale, dir);
  EXPECT_EQ(identity.exitCode, 0) << identity.err;
  EXPECT_NE(identity.out.find("Zq Lumo q7150"), std::string::npos) << identity.out;

  test::RunResult none = test::runVkflash("ports --probe --port " + test::shellWord(silent.path()) +
                                              " --port " + test::shellWord(absent) + scale,
                                          dir);
  EXPECT_EQ(none.exitCode, 101) << none.out;
  EXPECT_NE(none.err.find("no bootloader answered the port test on any port"), std::string::npos)
      << none.err;
}

}  // namespace
}  // namespace vk
