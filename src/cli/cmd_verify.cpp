// vkflash verify IMAGE: reads back the range a download of IMAGE writes from
// a handheld in its bootloader and compares it with the image.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/read_front.h"
#include "operations/image_inspection.h"
#include "operations/image_readback.h"
#include "operations/printable.h"

namespace vk::cli {
namespace {

struct VerifyArgs {
  LinkArgs link;
  ReadOutput output;
  std::string image;
  int flashMB = -1;
};

int runVerify(const VerifyArgs& args) {
  std::optional<unsigned> flashMB;
  if (args.flashMB > 0) flashMB = static_cast<unsigned>(args.flashMB);
  ImageInspection image = inspectImage(args.image, flashMB);
  Verdict verdict = judge(image);
  if (!verdict.valid()) {
    int code = exitCodeOf(verdict.error);
    commandReport().error(code, verdict.message);
    return code;
  }
  ReadFront session(args.link, args.output);
  if (int code = session.open(IdentityNeed::optional)) return code;
  std::string differs = identityDifference(image.header, session.device());
  if (!differs.empty()) fmt::print(stderr, "vkflash: note: {}\n", differs);
  ReadbackResult result;
  session.underInterrupts([&] {
    result = readBackImage(session.source(), session.display(), args.image, image.sizeBytes,
                           &session.reading());
  });
  nlohmann::json out = {{"image", jsonPath(args.image)},
                        {"address", hexAddress(result.range.address)},
                        {"length", hexAddress(result.range.length)},
                        {"same", result.same()},
                        {"seconds", result.read.seconds}};
  int code = kSuccessExitCode;
  if (result.same()) {
    session.display().stage(differs.empty() ? "the flash holds the image"
                                            : "the flash holds the image (" + differs + ")");
  } else if (session.interrupted()) {
    code = kInterruptedExitCode;
    commandReport().failure(fmt::format("interrupted: nothing compared past {}",
                                        addressText(result.range.address + result.read.goodBytes)));
  } else {
    if (result.difference) out["firstDifference"] = hexAddress(*result.difference);
    // Nothing was written: the number is the update's, the words verify's.
    session.ui().failSaying(ErrorPage::updateFailed,
                            readbackFailure(result) + "; nothing was written (verify only reads)");
    code = session.ui().exitCode();
  }
  if (args.output.json) commandReport().merge(out);
  return code;
}

}  // namespace

void addVerifyCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<VerifyArgs>();
  CLI::App* cmd = app.add_subcommand(
      "verify", "Read back what IMAGE's download writes and compare it with the image");
  addImageArgument(cmd, args->image);
  addLinkOptions(cmd, args->link);
  addFlashSizeOption(cmd, args->flashMB);
  addReadOutputOptions(cmd, args->output);
  cmd->callback([args, &exitCode] { exitCode = runVerify(*args); });
}

}  // namespace vk::cli
