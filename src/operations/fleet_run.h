// Several handhelds flashed at once with the same image: one HandheldFlash
// and one thread per port, each with its own resume record. A handheld that
// fails never stops the others; a stop asked for reaches every one, each at
// its own next safe point.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "operations/handheld_flash.h"

namespace vk {

// The resume record of the handheld on `port`.
using ResumeStoreFor = std::function<std::unique_ptr<SettingsStore>(const std::string& port)>;
std::unique_ptr<SettingsStore> platformHandheldStore(const std::string& port);

class FleetRun {
 public:
  // One handheld per entry of `links` (each names that handheld's one port).
  FleetRun(FleetImage image, const std::vector<LinkOptions>& links, FleetObserver& observer,
           const ResumeStoreFor& resumeStoreFor = platformHandheldStore);
  ~FleetRun();
  FleetRun(const FleetRun&) = delete;
  FleetRun& operator=(const FleetRun&) = delete;

  // Runs every handheld and waits for all; the outcomes in the ports' order.
  std::vector<HandheldOutcome> run();
  // From any thread (a Ctrl-C watch): every handheld stops at its next safe
  // point.
  void requestStop();

  size_t size() const { return handhelds_.size(); }
  HandheldFlash& handheld(size_t index) { return *handhelds_[index]; }

 private:
  FleetImage image_;
  std::vector<std::unique_ptr<SettingsStore>> stores_;
  std::vector<std::unique_ptr<HandheldFlash>> handhelds_;
};

}  // namespace vk
