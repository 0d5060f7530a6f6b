#include "cli/port_probe.h"

#include <thread>

#include "flash/protocol_state.h"
#include "flash/wizard_state.h"

namespace vk::cli {
namespace {

// The port test on one port, on a link of its own.
LinkAttemptReport testOne(const PortChoice& choice, const LinkOptions& options) {
  WizardState state;
  ProtocolState protocol;
  DownloadContext download;
  BootloaderLink link(state, protocol, download, {});
  LinkAttemptReport report;
  report.number = 1;
  report.count = 1;
  report.port = choice.name;
  report.outcome = link.testPort(choice, options, kProbeAnswerLimitMs, &report.openStatus);
  return report;
}

}  // namespace

std::vector<ProbeLine> probePorts(const LinkOptions& options,
                                  const std::function<PortFacts(const std::string&)>& facts) {
  std::vector<LinkAttemptReport> reports(options.ports.size());
  std::vector<std::thread> probes;
  probes.reserve(options.ports.size());
  for (size_t i = 0; i < options.ports.size(); ++i) {
    probes.emplace_back(
        [&reports, &options, i] { reports[i] = testOne(options.ports[i], options); });
  }
  for (std::thread& probe : probes) probe.join();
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
