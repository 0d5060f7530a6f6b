#include "cli/port_listing.h"

namespace vk::cli {

const char* linkKindName(LinkKind kind) {
  return kind == LinkKind::usb ? "USB" : "serial";
}

std::vector<PortLine> listPorts(const LinkOptions& options,
                                const std::function<PortFacts(const std::string&)>& facts) {
  std::vector<PortLine> lines;
  for (const PortChoice& choice : options.ports) {
    PortLine line{choice, false, {}};
    std::unique_ptr<SerialPort> port = options.makePort();
    PortStatus status = port->open(choice.name);
    line.openable = status == PortStatus::ok;
    port->close();
    if (!line.openable) {
      LinkAttemptReport report;
      report.port = choice.name;
      report.outcome = AttemptOutcome::cannotOpen;
      report.openStatus = status;
      line.reason = explainAttempt(report, facts(choice.name));
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace vk::cli
