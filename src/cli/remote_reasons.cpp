#include "cli/remote_reasons.h"

#include <fmt/format.h>

#include <cstdlib>

#include "operations/bootloader_probe.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

constexpr const char* kEndpointVariable = "VK_RAPI";
constexpr unsigned long kLargestTcpPort = 65535;

// The endpoint the platform would use, and where it came from.
struct Endpoint {
  std::string text;
  const char* source = "--rapi";
};

Endpoint endpointOf(const SessionArgs& args) {
  if (!args.rapi.empty()) return {args.rapi, "--rapi"};
  const char* variable = std::getenv(kEndpointVariable);
  return {variable ? variable : "", kEndpointVariable};
}

bool isTcpPort(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  return value >= 1 && value <= kLargestTcpPort;
}

}  // namespace

bool remoteApiNamed(const SessionArgs& args) {
  return !endpointOf(args).text.empty();
}

std::string endpointProblem(const SessionArgs& args) {
  Endpoint endpoint = endpointOf(args);
  if (endpoint.text.empty()) return {};
  size_t colon = endpoint.text.rfind(':');
  bool fits = colon != std::string::npos && colon > 0 && isTcpPort(endpoint.text.substr(colon + 1));
  if (fits) return {};
  return fmt::format("{} \"{}\" is not HOST:PORT (a host name or address, a colon, a port 1-{})",
                     endpoint.source, printable(endpoint.text), kLargestTcpPort);
}

std::string noConnectionSentence(const SessionArgs& args) {
#ifdef _WIN32
  (void)args;
  return "the handheld did not connect through ActiveSync: check that it is switched on, on its "
         "cable or cradle, and that ActiveSync shows it connected";
#else
  Endpoint endpoint = endpointOf(args);
  if (endpoint.text.empty()) {
    return fmt::format(
        "no remote API was named: give --rapi HOST:PORT or set {} to reach a handheld that runs "
        "its system",
        kEndpointVariable);
  }
  return fmt::format(
      "the handheld did not connect over the remote API at {}: check that it runs its system "
      "and that {} names it",
      printable(endpoint.text), endpoint.source);
#endif
}

std::string waitingInBootloaderSentence(const std::string& port) {
  return fmt::format(
      "the handheld already waits in its bootloader on {} (its system does not run): "
      "`vkflash identity --port {}` reads it",
      printable(port), printable(port));
}

std::optional<std::string> bootloaderAlreadyWaiting(const LinkOptions& ports) {
  return findWaitingBootloader(ports);
}

}  // namespace vk::cli
