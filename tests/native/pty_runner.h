// Runs the built vkflash on a pseudo-terminal of a chosen width, as a user
// at a terminal would: its screen output, answers typed in, signals sent,
// the window resized, and its exit code.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace vk::test {

class PtyRun {
 public:
  // `directory`: the program's working directory (empty: this one's).
  PtyRun(const std::string& program, const std::vector<std::string>& args, int columns,
         const std::string& directory = {}) {
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = kRows;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && exitCode_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }
  pid_t pid() const { return pid_; }
  const std::string& screen() const { return screen_; }

  // Reads until `text` has appeared (counting what came before) or the
  // wall-clock limit ends.
  bool waitFor(const std::string& text, int limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (screen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || !readSome(kPollMs)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
      }
    }
    return true;
  }

  // Takes what the program wrote so far (a full terminal would stall it).
  void pump(int waitMs) {
    while (readSome(waitMs)) {
    }
  }

  void type(const std::string& text) { (void)!::write(master_, text.data(), text.size()); }
  void signal(int number) { ::kill(pid_, number); }
  void resize(int columns) {
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = kRows;
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  // Reads everything until the program ends; its exit code, or -1 when it
  // did not end within the limit (or ended by a signal).
  int finish(int limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      readSome(kPollMs);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pump(kPollMs);
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
      }
    }
    return -1;
  }

 private:
  static constexpr unsigned short kRows = 24;
  static constexpr int kPollMs = 20;

  bool readSome(int waitMs) {
    pollfd entry{master_, POLLIN, 0};
    if (::poll(&entry, 1, waitMs) <= 0) return false;
    char buffer[4096];
    ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    screen_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int exitCode_ = -1;
  std::string screen_;
};

}  // namespace vk::test
