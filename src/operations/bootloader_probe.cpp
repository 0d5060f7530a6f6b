#include "operations/bootloader_probe.h"

#include <thread>

#include "flash/protocol_state.h"
#include "flash/wizard_state.h"

namespace vk {
namespace {

// The port test on one port, on a link of its own.
LinkAttemptReport testOne(const PortChoice& choice, const LinkOptions& options, uint32_t limitMs) {
  WizardState state;
  ProtocolState protocol;
  DownloadContext download;
  BootloaderLink link(state, protocol, download, {});
  LinkAttemptReport report;
  report.number = 1;
  report.count = 1;
  report.port = choice.name;
  report.outcome = link.testPort(choice, options, limitMs, &report.openStatus);
  return report;
}

}  // namespace

std::vector<LinkAttemptReport> testPortsAtOnce(const LinkOptions& options, uint32_t limitMs) {
  std::vector<LinkAttemptReport> reports(options.ports.size());
  std::vector<std::thread> probes;
  probes.reserve(options.ports.size());
  for (size_t i = 0; i < options.ports.size(); ++i) {
    probes.emplace_back([&reports, &options, i, limitMs] {
      reports[i] = testOne(options.ports[i], options, limitMs);
    });
  }
  for (std::thread& probe : probes) probe.join();
  return reports;
}

std::optional<std::string> findWaitingBootloader(const LinkOptions& options, uint32_t limitMs) {
  for (const LinkAttemptReport& report : testPortsAtOnce(options, limitMs)) {
    if (report.outcome == AttemptOutcome::answered) return report.port;
  }
  return std::nullopt;
}

}  // namespace vk
