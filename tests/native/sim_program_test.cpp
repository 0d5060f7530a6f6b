// The vkdevice-sim program: its PORT line, its options, and a clean exit on
// SIGTERM that removes the symlink, dumps the flash and prints the byte counts.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "native/sim_fixture.h"
#include "platform/remote_api.h"

extern char** environ;

namespace vk::sim::testing {
namespace {

constexpr char kProgram[] = VK_BINARY_DIR "/src/sim/vkdevice-sim";
constexpr auto kExitLimit = std::chrono::seconds(5);
constexpr auto kExitPoll = std::chrono::milliseconds(10);

class SimProgramTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  void spawn(std::vector<std::string> args) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    args.insert(args.begin(), kProgram);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, kProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
    ASSERT_EQ(rc, 0) << kProgram;
  }

  // The next stdout line, read within the reply limit.
  std::string nextLine() {
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyMs);
    char c = 0;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, kReplyMs) <= 0) break;
      if (::read(out_, &c, 1) != 1 || c == '\n') break;
      line.push_back(c);
    }
    return line;
  }

  // Sends SIGTERM and returns the exit status (-1 when it did not exit).
  int terminate() {
    ::kill(pid_, SIGTERM);
    auto end = std::chrono::steady_clock::now() + kExitLimit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(kExitPoll);
    }
    return -1;
  }

  pid_t pid_ = -1;
  int out_ = -1;
};

TEST_F(SimProgramTest, ServesTheBootloaderAndCleansUpOnSigterm) {
  std::string base = ::testing::TempDir() + "vk_sim_program_" + std::to_string(::getpid());
  std::string link = base + ".port";
  std::string dump = base + ".flash";
  spawn({"--link", link, "--dump-flash", dump, "--flash-mb", "1", "--identity", "Lumo 7150 WBT GER",
         "--no-unlock", "--time-scale", "0.001", "--stats"});
  ASSERT_EQ(nextLine(), "PORT " + link);

  const std::string readRequest = "rbmc Temp.txt 22800 11\r";
  const std::string writeRequest = "wdata 100 4\r";
  const std::string block("JEXS\r\0\nxJEXE", 12);
  SimClient client(link);
  ASSERT_TRUE(client.isOpen());
  ASSERT_TRUE(client.send(readRequest));
  EXPECT_TRUE(client.readUntil("JEXSLumo 7150 WBT GERJEXE", kReplyMs)) << client.received();
  ASSERT_TRUE(client.send(writeRequest));
  ASSERT_TRUE(client.readUntil(":wdata=\r\n", kReplyMs));
  ASSERT_TRUE(client.send(block));
  EXPECT_TRUE(client.readUntil("T   \r\n", kReplyMs));
  client.drain(kQuietMs);

  EXPECT_EQ(terminate(), 0);
  size_t sentByClient = readRequest.size() + writeRequest.size() + block.size();
  EXPECT_EQ(nextLine(), "RECEIVED " + std::to_string(sentByClient));
  EXPECT_EQ(nextLine(), "SENT " + std::to_string(client.received().size()));
  struct stat st {};
  EXPECT_NE(::lstat(link.c_str(), &st), 0);
  std::ifstream in(dump, std::ios::binary);
  std::vector<char> flash((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::unlink(dump.c_str());
  ASSERT_EQ(flash.size(), 1u << 20);
  EXPECT_EQ(std::string(flash.begin() + 0x100, flash.begin() + 0x104), std::string("\r\0\nx", 4));
}

// Reads the AC line status through the program's remote API.
int acLineStatus(RemoteApi& rapi) {
  PowerStatus status;
  return rapi.getSystemPowerStatusEx(&status, true) ? status.acLineStatus() : -1;
}

TEST_F(SimProgramTest, RunsItsSystemWithTheRemoteApiOnLoopback) {
  spawn({"--rapi-port", "0", "--device-data", "1.00.00 ENG|Zq Lumo q7150|64", "--ac-status", "0",
         "--time-scale", "0.001"});
  ASSERT_EQ(nextLine().rfind("PORT ", 0), 0u);
  std::string rapiLine = nextLine();
  const std::string prefix = "RAPI 127.0.0.1:";
  ASSERT_EQ(rapiLine.rfind(prefix, 0), 0u) << rapiLine;
  ASSERT_GT(std::stoi(rapiLine.substr(prefix.size())), 0);

  std::unique_ptr<RemoteApi> rapi = makePlatformRemoteApi(rapiLine.substr(5));
  RapiInitRecord record;
  record.size = kRapiInitRecordSize;
  ASSERT_EQ(rapi->initEx(record), kRapiOk);
  ASSERT_EQ(rapi->waitForConnection(record, kReplyMs), ConnectionWait::signalled);
  EXPECT_EQ(acLineStatus(*rapi), 0);
  // The test's own hand on the adapter: SIGUSR1 plugs it in, SIGUSR2 pulls it.
  const std::pair<int, int> steps[] = {{SIGUSR1, 1}, {SIGUSR2, 0}};
  for (const auto& [signal, status] : steps) {
    ::kill(pid_, signal);
    auto end = std::chrono::steady_clock::now() + kExitLimit;
    while (acLineStatus(*rapi) != status && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(kExitPoll);
    }
    EXPECT_EQ(acLineStatus(*rapi), status);
  }
  rapi->uninit();
  EXPECT_EQ(terminate(), 0);
}

TEST_F(SimProgramTest, RefusesMalformedDeviceData) {
  spawn({"--rapi-port", "0", "--device-data", "1.00.00 ENG|Zq Lumo q7150"});
  EXPECT_EQ(nextLine(), "");  // no PORT line: it ends at once
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST_F(SimProgramTest, HelpListsTheFaultOptions) {
  spawn({"--help"});
  std::string help;
  char buffer[4096];
  ssize_t n = 0;
  pollfd p{out_, POLLIN, 0};
  while (::poll(&p, 1, kReplyMs) > 0 && (n = ::read(out_, buffer, sizeof buffer)) > 0) {
    help.append(buffer, static_cast<size_t>(n));
  }
  for (const char* option :
       {"--fail-erase", "--fail-block", "--silent-after-block", "--drop-after", "--stray-bytes",
        "--long-line", "--ignore-port-test", "--omit-file-line", "--no-unlock", "--rate",
        "--dump-flash", "--rapi-port", "--device-data", "--ac-status", "--refuse-create",
        "--fail-invoke", "--never-connect"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(terminate(), 0);
}

}  // namespace
}  // namespace vk::sim::testing
