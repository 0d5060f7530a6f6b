// vkflash ports --probe: the engine's port test sent on every candidate
// port at once, each on its own link, so that the whole probe takes about
// one answer limit however many ports there are. Nothing else is sent: no
// unlock sequence, nothing written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/port_diagnosis.h"
#include "flash/bootloader_link.h"

namespace vk::cli {

// How long (nominal) a port's bootloader has to answer the port test, after
// the link's usual pause before the test.
constexpr uint32_t kProbeAnswerLimitMs = 3000;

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
