// Starts the update wizard from the current directory once the patch tool
// has done its work: a new process of its own, not waited for.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace vk {

// The wizard beside the patch tool, relative to the current directory.
constexpr char kWizardProgram[] = ".\\VkUpgradeUt.exe";

class WizardLauncher {
 public:
  explicit WizardLauncher(std::string program = kWizardProgram) : program_(std::move(program)) {}

  // Starts the program (no command line, a new console, shown normally) the
  // first time it is called; every later call does nothing. The process and
  // thread handles are closed at once. False when this call did not start
  // it (already used, or the system refused: said on the debug output).
  bool start();
  bool used() const { return used_.load(); }

 private:
  std::string program_;
  std::atomic<bool> used_{false};
};

}  // namespace vk
