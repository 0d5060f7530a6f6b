// The Power warning page's poller: a thread that asks for the handheld's AC
// line status every 100 ms (nominal) and enables the page's Next button
// exactly while the line is online. It ends when the page ends (the poller
// is destroyed) or when the run stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "platform/event.h"

namespace vk {

constexpr uint32_t kPowerPollMs = 100;
constexpr uint8_t kAcLineOnline = 1;

class PowerPoller {
 public:
  using Query = std::function<std::optional<uint8_t>()>;
  using EnableNext = std::function<void(bool)>;

  // Queries once at once, then every kPowerPollMs until destroyed or until
  // `stopRequested` is set.
  PowerPoller(Query query, EnableNext enableNext, const std::atomic<bool>* stopRequested = nullptr);
  ~PowerPoller();
  PowerPoller(const PowerPoller&) = delete;
  PowerPoller& operator=(const PowerPoller&) = delete;

 private:
  void run();
  void pollOnce();

  Query query_;
  EnableNext enableNext_;
  const std::atomic<bool>* stopRequested_;
  Event stop_{Event::Reset::manual};
  std::thread thread_;
};

}  // namespace vk
