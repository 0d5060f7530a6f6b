#include "cli/fleet_report.h"

#include <fmt/format.h>

#include <algorithm>

#include "cli/cli_ui.h"
#include "operations/flash_record.h"

namespace vk::cli {
namespace {

constexpr const char* kColumnGap = "  ";

std::string resumeCommand(const std::string& port) {
  return fmt::format("`vkflash flash --resume --each-port {}`", port);
}

std::vector<std::string> cellsOf(const FleetRow& row) {
  return {row.port, row.identity.empty() ? "-" : row.identity, resultName(row.outcome.result),
          fmt::format("{:.1f} s", row.seconds), nextStep(row)};
}

}  // namespace

std::string failureText(const HandheldOutcome& outcome) {
  if (outcome.error == ErrorPage::none) return {};
  std::string text =
      fmt::format("error {}: {}", exitCodeOf(outcome.error), errorText(outcome.error));
  if (!outcome.detail.empty()) text += ": " + outcome.detail;
  return text;
}

std::string nextStep(const FleetRow& row) {
  const HandheldOutcome& outcome = row.outcome;
  switch (outcome.result) {
    case RunResult::written:
    case RunResult::dryRun:
      return {};
    case RunResult::interrupted:
      if (!outcome.flashTouched) return "nothing written; flash it again when ready";
      return "the flash is incomplete: " + resumeCommand(row.port);
    default:
      break;
  }
  std::string failure = failureText(outcome);
  if (!outcome.flashTouched) return failure + "; its flash is untouched";
  return failure + "; restart it into its bootloader, then " + resumeCommand(row.port);
}

std::string fleetTable(const std::vector<FleetRow>& rows) {
  const std::vector<std::string> header = {"PORT", "HANDHELD", "RESULT", "TIME", "NEXT STEP"};
  std::vector<std::vector<std::string>> lines = {header};
  for (const FleetRow& row : rows) lines.push_back(cellsOf(row));
  std::vector<size_t> widths(header.size(), 0);
  for (const auto& cells : lines) {
    for (size_t column = 0; column < cells.size(); ++column) {
      widths[column] = std::max(widths[column], cells[column].size());
    }
  }
  std::string table;
  for (const auto& cells : lines) {
    std::string line;
    for (size_t column = 0; column < cells.size(); ++column) {
      bool last = column + 1 == cells.size();
      line +=
          last ? cells[column] : fmt::format("{:<{}}{}", cells[column], widths[column], kColumnGap);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    table += line + "\n";
  }
  return table;
}

}  // namespace vk::cli
