// No ActiveSync runs on a POSIX desktop: nothing to find, stop or start.
#include "platform/debug_out.h"
#include "platform/process_control.h"

namespace vk {
namespace {

class NoActiveSync : public ProcessControl {
 public:
  std::optional<ActiveSyncVersion> activeSyncVersion() override {
    debugOut("no ActiveSync on this system\r\n");
    return std::nullopt;
  }
  std::optional<std::string> windowsVersionText() override { return std::nullopt; }
  std::optional<std::vector<ProcessEntry>> listProcesses(ProcessListing) override {
    debugOut("no ActiveSync processes to stop on this system\r\n");
    return std::nullopt;
  }
  std::vector<WindowEntry> listTopLevelWindows() override {
    debugOut("no ActiveSync windows on this system\r\n");
    return {};
  }
  bool terminate(uint32_t) override { return false; }
  std::optional<std::string> activeSyncManagerPath() override {
    debugOut("no ActiveSync to restart on this system\r\n");
    return std::nullopt;
  }
  bool startProgram(const std::string&) override { return false; }
};

}  // namespace

std::unique_ptr<ProcessControl> makePlatformProcessControl() {
  return std::make_unique<NoActiveSync>();
}

}  // namespace vk
