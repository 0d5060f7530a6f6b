// A quick look for a handheld that already waits in its bootloader: the
// engine's port test on every port at once, each on a link of its own, so
// that the look takes about one answer limit however many ports there are.
// Nothing else is sent (no unlock sequence, nothing written), so the handheld
// is left as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash/bootloader_link.h"
#include "flash/observer.h"

namespace vk {

// How long (nominal ms) each port's bootloader has to echo the port test,
// after the link's usual pause before the test.
constexpr uint32_t kBootloaderProbeLimitMs = 3000;

// Every port of `options` tested at once; the reports in the ports' order.
std::vector<LinkAttemptReport> testPortsAtOnce(const LinkOptions& options,
                                               uint32_t limitMs = kBootloaderProbeLimitMs);

// The first of `ports` (in their order) whose bootloader echoed the port
// test, or nothing.
std::optional<std::string> findWaitingBootloader(const LinkOptions& ports,
                                                 uint32_t limitMs = kBootloaderProbeLimitMs);

}  // namespace vk
