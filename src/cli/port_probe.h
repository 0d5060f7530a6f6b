// vkflash ports --probe: the quick look for a waiting bootloader
// (operations/bootloader_probe.h) on every candidate port, each port's
// outcome in the user's words.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/port_diagnosis.h"
#include "flash/bootloader_link.h"

namespace vk::cli {

struct ProbeLine {
  PortChoice choice;
  AttemptOutcome outcome = AttemptOutcome::noAnswer;
  PortReason reason;  // the outcome in the user's words, with advice
};

// Every port of `options` tested at once; the lines in the ports' order.
std::vector<ProbeLine> probePorts(
    const LinkOptions& options,
    const std::function<PortFacts(const std::string&)>& facts = probePort);

// The ports whose bootloader answered.
std::vector<std::string> answeringPorts(const std::vector<ProbeLine>& lines);

}  // namespace vk::cli

namespace vk::cli {

// The probe as `vkflash ports --probe` prints it (one line per port, then
// which port to name, or one JSON object); its exit code: 0 when a
// bootloader answered, the no-link error number when none did.
int runPortsProbe(const LinkOptions& options, bool json);

}  // namespace vk::cli
