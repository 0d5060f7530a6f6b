#include "cli/port_diagnosis.h"

#include <fmt/format.h>

#include "operations/printable.h"

namespace vk::cli {
namespace {

constexpr const char* kDefaultGroup = "dialout";

struct OutcomeRow {
  AttemptOutcome outcome;
  const char* reason;
  const char* advice;
};

// Attempts that opened the port (or never got to it).
constexpr OutcomeRow kOutcomes[] = {
    {AttemptOutcome::trying, "trying", ""},
    {AttemptOutcome::answered, "the bootloader answered", ""},
    {AttemptOutcome::noAnswer, "no answer to the port test",
     "is the handheld in its bootloader and the cable in?"},
    {AttemptOutcome::noReader, "the port's reader did not start", "try again"},
};

PortReason accessDenied(const PortFacts& facts) {
  if (facts.permitted) {
    return {"in use by another program", "close the other program that holds the port"};
  }
  std::string group = facts.group.empty() ? kDefaultGroup : printable(facts.group);
  return {"permission denied",
          fmt::format("join the '{}' group: sudo usermod -aG {} $USER, then log in again", group,
                      group)};
}

PortReason cannotOpen(const LinkAttemptReport& report, const PortFacts& facts) {
  if (report.openStatus == PortStatus::notFound || !facts.exists) {
    return {"does not exist", "check the cable and the name given with --port"};
  }
  if (report.openStatus == PortStatus::accessDenied) return accessDenied(facts);
  if (facts.directory)
    return {"is a directory, not a serial port", "give a serial port with --port"};
  if (facts.regularFile)
    return {"is a regular file, not a serial port", "give a serial port with --port"};
  return {"cannot be set up as a serial port", "is it a serial port?"};
}

}  // namespace

PortReason explainAttempt(const LinkAttemptReport& report, const PortFacts& facts) {
  if (report.outcome == AttemptOutcome::cannotOpen) return cannotOpen(report, facts);
  for (const OutcomeRow& row : kOutcomes) {
    if (row.outcome == report.outcome) return {row.reason, row.advice};
  }
  return {"failed", ""};
}

std::string reasonText(const PortReason& reason) {
  if (reason.advice.empty()) return reason.reason;
  return fmt::format("{} ({})", reason.reason, reason.advice);
}

}  // namespace vk::cli
