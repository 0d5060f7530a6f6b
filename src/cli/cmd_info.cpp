// `vkflash info IMAGE`: what the wizard would read from an image file and
// whether it would accept it.
#include <fmt/format.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "flash/rom_image.h"
#include "operations/image_inspection.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

struct InfoOptions {
  std::string path;
  bool json = false;
  int flashMB = -1;  // -1: not given
};

std::string storedText(const ImageInspection& in) {
  if (!in.checksum.storedIsHex)
    return fmt::format("\"{}\" (not hexadecimal)", printable(in.checksum.checksumText));
  if (in.checksum.checksumText.empty()) return "none";
  return fmt::format("{:04X}", in.checksum.stored);
}

void printText(const ImageInspection& in, const Verdict& verdict) {
  if (in.headerStatus != HeaderReadStatus::ok) return;
  fmt::print("file:      {}\n", printable(in.path));
  fmt::print("model:     {}\n", printable(in.header.modelId));
  fmt::print("language:  {} ({})\n", printable(in.header.languageCode),
             in.languageName ? in.languageName : "unknown");
  fmt::print("version:   {}\n", printable(in.header.versionText));
  fmt::print("checksum:  stored {}, computed {:04X}\n", storedText(in), in.checksum.computed);
  fmt::print("size:      {} bytes ({} MB)\n", in.sizeBytes, in.sizeBytes / kBytesPerMB);
  if (in.flashMB) {
    fmt::print("fits:      {} ({} MB flash)\n", in.fits ? "yes" : "no", *in.flashMB);
  } else {
    fmt::print("fits:      not checked (no --flash-mb)\n");
  }
  fmt::print("valid:     {}\n", verdict.valid() ? "yes" : "no");
}

nlohmann::json toJson(const ImageInspection& in, const Verdict& verdict) {
  nlohmann::json out = {{"file", jsonPath(in.path)}};
  if (in.headerStatus != HeaderReadStatus::ok) return out;
  out["modelId"] = printable(in.header.modelId);
  out["languageCode"] = printable(in.header.languageCode);
  out["languageName"] = in.languageName ? nlohmann::json(in.languageName) : nlohmann::json(nullptr);
  out["version"] = printable(in.header.versionText);
  out["checksumText"] = printable(in.checksum.checksumText);
  out["storedChecksum"] =
      in.checksum.storedIsHex ? nlohmann::json(in.checksum.stored) : nlohmann::json(nullptr);
  out["computedChecksum"] = in.checksum.computed;
  out["checksumValid"] = in.checksum.valid();
  out["sizeBytes"] = in.sizeBytes;
  out["sizeMB"] = in.sizeBytes / kBytesPerMB;
  if (in.flashMB) {
    out["flashMB"] = *in.flashMB;
    out["fits"] = in.fits;
  }
  out["valid"] = verdict.valid();
  return out;
}

int runInfo(const InfoOptions& options) {
  std::optional<unsigned> flashMB;
  if (options.flashMB >= 0) flashMB = static_cast<unsigned>(options.flashMB);
  ImageInspection inspection = inspectImage(options.path, flashMB);
  Verdict verdict = judge(inspection);
  if (options.json) {
    commandReport().merge(toJson(inspection, verdict));
  } else {
    printText(inspection, verdict);
  }
  std::fflush(stdout);
  if (!verdict.message.empty()) commandReport().error(exitCodeOf(verdict.error), verdict.message);
  return exitCodeOf(verdict.error);
}

}  // namespace

void addInfoCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* cmd = app.add_subcommand(
      "info", "Show an image's header, checksum and size; exit 0 when the wizard would take it");
  addImageArgument(cmd, options->path);
  cmd->add_flag("--json", options->json, kJsonHelp);
  addFlashSizeOption(cmd, options->flashMB);
  cmd->callback([options, &exitCode] { exitCode = runInfo(*options); });
}

}  // namespace vk::cli
