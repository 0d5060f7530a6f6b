#include "operations/fleet_run.h"

#include <thread>

namespace vk {

std::unique_ptr<SettingsStore> platformHandheldStore(const std::string& port) {
  return makeHandheldSettingsStore(port);
}

FleetRun::FleetRun(FleetImage image, const std::vector<LinkOptions>& links, FleetObserver& observer,
                   const ResumeStoreFor& resumeStoreFor)
    : image_(std::move(image)) {
  for (size_t index = 0; index < links.size(); ++index) {
    const LinkOptions& link = links[index];
    stores_.push_back(resumeStoreFor(link.ports.empty() ? std::string() : link.ports[0].name));
    handhelds_.push_back(
        std::make_unique<HandheldFlash>(index, image_, link, *stores_.back(), observer));
  }
}

FleetRun::~FleetRun() = default;

std::vector<HandheldOutcome> FleetRun::run() {
  std::vector<HandheldOutcome> outcomes(handhelds_.size());
  std::vector<std::thread> threads;
  threads.reserve(handhelds_.size());
  for (size_t index = 0; index < handhelds_.size(); ++index) {
    threads.emplace_back([this, index, &outcomes] { outcomes[index] = handhelds_[index]->run(); });
  }
  for (std::thread& thread : threads) thread.join();
  return outcomes;
}

void FleetRun::requestStop() {
  for (auto& handheld : handhelds_) handheld->requestStop();
}

}  // namespace vk
