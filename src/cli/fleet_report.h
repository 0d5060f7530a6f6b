// The end of `vkflash flash --each-port`: a table with a row per handheld
// (port, identity, result, time, the next step for one that did not finish)
// and the texts that fill it.
#pragma once

#include <string>
#include <vector>

#include "operations/handheld_flash.h"

namespace vk::cli {

struct FleetRow {
  std::string port;
  std::string identity;  // empty when it was never read
  HandheldOutcome outcome;
  double seconds = 0;
};

// "error 113: the update failed: the handheld refused ..." or "" when the
// handheld has no failure.
std::string failureText(const HandheldOutcome& outcome);
// What to do next with the handheld on `port`; empty when it was written.
std::string nextStep(const FleetRow& row);
// The table, header line first, every line ended.
std::string fleetTable(const std::vector<FleetRow>& rows);

}  // namespace vk::cli
