// Copies of the idle program stand in for the synchronisation service's
// programs; these find it, and wait for what the system shows of them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_control.h"

namespace vk::test {

constexpr DWORD kAppearLimitMs = 10000;
constexpr DWORD kAppearPollMs = 50;
constexpr DWORD kEndLimitMs = 5000;

// The idle program is built beside the test program.
inline std::string idleProgramPath() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string self(path, length);
  return self.substr(0, self.find_last_of('\\') + 1) + "vk_idle_program.exe";
}

inline std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Polls `found` until it holds or the limit passes.
inline bool eventually(const std::function<bool()>& found) {
  for (DWORD waited = 0; waited < kAppearLimitMs; waited += kAppearPollMs) {
    if (found()) return true;
    Sleep(kAppearPollMs);
  }
  return found();
}

// The ID of a process whose executable is `name`, once it is listed.
inline std::optional<uint32_t> waitForProcessNamed(ProcessControl& control,
                                                   const std::string& name) {
  std::optional<uint32_t> found;
  eventually([&] {
    const auto entries = control.listProcesses(ProcessListing::toolhelp);
    for (const ProcessEntry& entry : entries.value_or(std::vector<ProcessEntry>{})) {
      if (lowered(entry.imageName) == lowered(name)) found = entry.id;
    }
    return found.has_value();
  });
  return found;
}

}  // namespace vk::test
