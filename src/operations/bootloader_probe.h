// A quick look for a handheld that already waits in its bootloader: the port
// test on every port that opens, all at once, each answered within a short
// limit. Nothing else is sent, so the handheld is left as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash/bootloader_link.h"

namespace vk {

// How long (nominal ms) each port is given to echo its port test.
constexpr uint32_t kBootloaderProbeLimitMs = 3000;

// The first of `ports` (in their order) whose bootloader echoed the port
// test, or nothing.
std::optional<std::string> findWaitingBootloader(const LinkOptions& ports,
                                                 uint32_t limitMs = kBootloaderProbeLimitMs);

}  // namespace vk
