#include "cli/read_front.h"

#include <fmt/format.h>

#include <cstdlib>

#include "cli/command_report.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "cli/interrupt_watch.h"
#include "cli/interrupts.h"
#include "operations/printable.h"

namespace vk::cli {

void addReadOutputOptions(CLI::App* command, ReadOutput& output) {
  command->add_flag("--plain", output.plain, "Plain progress lines even on a terminal");
  command->add_flag("-q,--quiet", output.quiet, "No progress; only the error line on failure");
  command->add_flag("--json", output.json, kJsonHelp);
}

ReadFront::ReadFront(const LinkArgs& link, const ReadOutput& output)
    : link_(link),
      output_(output),
      display_(progressStream(output.quiet, output.json),
               progressOnTerminal(output.quiet, output.json, output.plain)) {}

int ReadFront::open(IdentityNeed need) {
  LinkOptions options = prepareLink(link_);
  display_.stage(fmt::format("opening the bootloader link ({})", portList(options)));
  switch (session_.open(options, need)) {
    case SessionOpening::identified: {
      const DeviceIdentity& device = session_.device();
      display_.stage(fmt::format("handheld: {} ({}, {} bootloader) on {} ({} link)",
                                 printable(device.modelId), printable(device.languageCode),
                                 printable(device.bootloaderKind), printable(port()), linkName()));
      return kSuccessExitCode;
    }
    case SessionOpening::identityUnreadable:
      if (!output_.quiet) {
        fmt::print(stderr,
                   "vkflash: warning: the handheld's identity record could not be read; "
                   "reading on {} ({} link) all the same\n",
                   printable(port()), linkName());
      }
      return kSuccessExitCode;
    case SessionOpening::noLink: {
      display_.finish();
      std::string reasons = watch_.portReasons();
      ui_.fail(ErrorPage::noLink, reasons.empty() ? "tried " + portList(options) : reasons);
      return ui_.exitCode();
    }
    case SessionOpening::identityFailed:
      // A query that ended without a page (the link went away) is still a failure.
      ui_.fail(ErrorPage::updateFailed, "the link ended during the identity query");
      return ui_.exitCode();
  }
  return ui_.exitCode();
}

void ReadFront::underInterrupts(const std::function<void()>& work) {
  countInterrupts();
  InterruptWatch watch(
      display_, [this] { firstInterrupt(); },
      [this] {
        // Reading changes nothing on the handheld: the run may end at once.
        if (beforeAbort_) beforeAbort_();
        commandReport().failure("interrupted: ended at once by a second Ctrl-C");
        commandReport().finish(kInterruptedExitCode);
        flushOutputs();
        std::_Exit(kInterruptedExitCode);
      });
  work();
}

ReadResult ReadFront::read(const FlashRange& range, ChunkSink& sink, uint64_t skip) {
  ReadResult result;
  underInterrupts([&] { result = session_.read(range, sink, skip); });
  return result;
}

void ReadFront::firstInterrupt() {
  session_.requestStop();
  display_.stage("stopping after the chunk in flight (Ctrl-C again ends at once)");
}

}  // namespace vk::cli
