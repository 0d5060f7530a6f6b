#include "wizard/power_poller.h"

namespace vk {

PowerPoller::PowerPoller(Query query, EnableNext enableNext, const std::atomic<bool>* stopRequested)
    : query_(std::move(query)),
      enableNext_(std::move(enableNext)),
      stopRequested_(stopRequested),
      thread_([this] { run(); }) {}

PowerPoller::~PowerPoller() {
  stop_.set();
  if (thread_.joinable()) thread_.join();
}

void PowerPoller::run() {
  query_();  // the first reading only wakes the status up
  while (!(stopRequested_ && *stopRequested_)) {
    if (stop_.wait(kPowerPollMs)) return;
    pollOnce();
  }
}

void PowerPoller::pollOnce() {
  std::optional<uint8_t> status = query_();
  if (status) enableNext_(*status == kAcLineOnline);
}

}  // namespace vk
