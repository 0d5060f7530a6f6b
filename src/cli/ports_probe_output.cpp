// What `vkflash ports --probe` prints.
#include <fmt/format.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/command_report.h"
#include "cli/exit_codes.h"
#include "cli/port_listing.h"
#include "cli/port_probe.h"
#include "flash/error_codes.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

constexpr int kNoLinkExitCode = static_cast<int>(ErrorPage::noLink);

void reportJson(const std::vector<ProbeLine>& lines) {
  nlohmann::json ports = nlohmann::json::array();
  nlohmann::json answering = nlohmann::json::array();
  for (const ProbeLine& line : lines) {
    bool answered = line.outcome == AttemptOutcome::answered;
    nlohmann::json port = {{"port", jsonPath(line.choice.name)},
                           {"link", linkKindName(line.choice.kind)},
                           {"bootloaderAnswered", answered},
                           {"reason", line.reason.reason}};
    if (!line.reason.advice.empty()) port["advice"] = line.reason.advice;
    ports.push_back(port);
    if (answered) answering.push_back(jsonPath(line.choice.name));
  }
  commandReport().merge({{"ports", ports}, {"answering", answering}});
}

void printText(const std::vector<ProbeLine>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const ProbeLine& line = lines[i];
    std::printf("%zu. %s (%s): %s\n", i + 1, printable(line.choice.name).c_str(),
                linkKindName(line.choice.kind), reasonText(line.reason).c_str());
  }
  std::vector<std::string> answering = answeringPorts(lines);
  if (answering.empty()) return;
  std::string options;
  for (const std::string& port : answering) options += " --port " + printable(port);
  std::printf("a bootloader answers on %s: name it with%s\n", printable(answering.front()).c_str(),
              options.c_str());
}

}  // namespace

int runPortsProbe(const LinkOptions& options, bool json) {
  std::vector<ProbeLine> lines = probePorts(options);
  json ? reportJson(lines) : printText(lines);
  if (!answeringPorts(lines).empty()) return kSuccessExitCode;
  commandReport().error(kNoLinkExitCode, "no bootloader answered the port test on any port");
  return kNoLinkExitCode;
}

}  // namespace vk::cli
