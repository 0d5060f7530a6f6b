#include "cli/port_probe.h"

#include "operations/bootloader_probe.h"

namespace vk::cli {

std::vector<ProbeLine> probePorts(const LinkOptions& options,
                                  const std::function<PortFacts(const std::string&)>& facts) {
  std::vector<LinkAttemptReport> reports = testPortsAtOnce(options);
  // The file system is asked afterwards, on this thread only.
  std::vector<ProbeLine> lines;
  for (size_t i = 0; i < reports.size(); ++i) {
    const LinkAttemptReport& report = reports[i];
    PortFacts portFacts =
        report.outcome == AttemptOutcome::cannotOpen ? facts(report.port) : PortFacts{};
    lines.push_back({options.ports[i], report.outcome, explainAttempt(report, portFacts)});
  }
  return lines;
}

std::vector<std::string> answeringPorts(const std::vector<ProbeLine>& lines) {
  std::vector<std::string> ports;
  for (const ProbeLine& line : lines) {
    if (line.outcome == AttemptOutcome::answered) ports.push_back(line.choice.name);
  }
  return ports;
}

}  // namespace vk::cli
