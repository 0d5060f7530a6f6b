// `vkflash flash IMAGE --each-port P1 --each-port P2 ...`: the image is
// checked once, the user asked once, then every handheld is written by its
// own run (operations/fleet_run.h) while one line per handheld shows how it
// goes; a table, the JSON objects (one per handheld) and the log entries end
// it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/flash_run.h"

namespace vk::cli {

int flashFleet(const FlashArgs& args);

// The image that every port's resume record names; nothing (after a line on
// stderr) when a port has none or they name different images.
std::optional<std::string> rememberedFleetImage(const std::vector<std::string>& ports);

}  // namespace vk::cli
