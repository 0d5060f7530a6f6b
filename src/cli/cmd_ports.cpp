// vkflash ports: the ports the link tries, in its order, and whether each can
// be opened now. Nothing is sent on them, unless --probe sends the port test
// on all of them at once (port_probe.h).
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/link_args.h"
#include "cli/port_listing.h"
#include "cli/port_probe.h"
#include "flash/protocol.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

struct PortsArgs {
  LinkArgs link;
  bool json = false;
  bool probe = false;
};

// reason and advice appear only for ports that cannot be opened; an openable port carries just its
// name, link kind and state.
void printJson(const std::vector<PortLine>& lines) {
  nlohmann::json ports = nlohmann::json::array();
  for (const PortLine& line : lines) {
    nlohmann::json port = {{"port", jsonPath(line.choice.name)},
                           {"link", linkKindName(line.choice.kind)},
                           {"openable", line.openable}};
    if (!line.openable) {
      port["reason"] = line.reason.reason;
      port["advice"] = line.reason.advice;
    }
    ports.push_back(port);
  }
  commandReport().set("ports", ports);
}

void printText(const std::vector<PortLine>& lines) {
  // With no candidate ports, this hint is the only output, because the footer below needs at least
  // one line.
  if (lines.empty()) std::printf("no candidate ports (give one with --port)\n");
  for (size_t i = 0; i < lines.size(); ++i) {
    const PortLine& line = lines[i];
    // Ports are numbered from 1, in the order the link tries them.
    std::string state = line.openable ? "can be opened now" : reasonText(line.reason);
    std::printf("%zu. %s (%s): %s\n", i + 1, printable(line.choice.name).c_str(),
                linkKindName(line.choice.kind), state.c_str());
  }
  if (!lines.empty()) {
    // kLinkAttempts is cast so it matches %u whatever its declared type.
    std::printf("the link tries them in this order, %u attempts in all\n",
                static_cast<unsigned>(protocol::kLinkAttempts));
  }
}

int runPorts(const PortsArgs& args) {
  // --probe takes its own path and returns its exit code; the plain listing is not produced then.
  if (args.probe) return runPortsProbe(prepareLink(args.link), args.json);
  std::vector<PortLine> lines = listPorts(prepareLink(args.link));
  if (args.json) {
    printJson(lines);
  } else {
    printText(lines);
  }
  // Success whether or not any port can be opened; the state of each port is in the output.
  return kSuccessExitCode;
}

}  // namespace

void addPortsCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<PortsArgs>();
  CLI::App* cmd = app.add_subcommand(
      "ports", "List the ports the link tries, in its order, and whether each can be opened now");
  addLinkOptions(cmd, args->link);
  cmd->add_flag("--probe", args->probe,
                "Send the port test on every port at once and say where a bootloader answers "
                "(a few seconds)");
  cmd->add_flag("--json", args->json, kJsonHelp);
  cmd->callback([args, &exitCode] { exitCode = runPorts(*args); });
}

}  // namespace vk::cli
