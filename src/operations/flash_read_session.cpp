#include "operations/flash_read_session.h"

#include <fmt/format.h>

#include <cstdlib>

#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "cli/interrupt_watch.h"
#include "cli/interrupts.h"
#include "cli/printable.h"
#include "cli/terminal.h"
#include "flash/link_block_source.h"
#include "flash/protocol.h"

namespace vk::cli {
void addReadOutputOptions(CLI::App* command, ReadOutput& output) {
  command->add_flag("--plain", output.plain, "Plain progress lines even on a terminal");
  command->add_flag("-q,--quiet", output.quiet, "No progress; only the error line on failure");
  command->add_flag("--json", output.json, kJsonHelp);
}

FlashReadSession::FlashReadSession(const LinkArgs& link, const ReadOutput& output)
    : link_(link),
      output_(output),
      display_(progressStream(output.quiet, output.json),
               progressOnTerminal(output.quiet, output.json, output.plain)) {}

FlashReadSession::~FlashReadSession() {
  if (engine_) engine_->shutdown();
}

std::string FlashReadSession::port() const {
  return engine_ ? engine_->link().portName() : std::string();
}

int FlashReadSession::open(IdentityNeed need) {
  std::shared_ptr<BlockReadMode> mode;
  LinkOptions options = linkOptionsWithBlockReads(link_, &mode);
  engine_ = std::make_unique<FlashEngine>(state_, ui_, watch_);
  display_.stage(fmt::format("opening the bootloader link ({})", portList(options)));
  if (!engine_->openBootloaderLink(options)) {
    display_.finish();
    std::string reasons = watch_.portReasons();
    ui_.fail(ErrorPage::noLink, reasons.empty() ? "tried " + portList(options) : reasons);
    return ui_.exitCode();
  }
  if (int failed = identify(need)) return failed;
  source_ = std::make_unique<LinkBlockSource>(engine_->link(), mode);
  return kSuccessExitCode;
}

int FlashReadSession::identify(IdentityNeed need) {
  if (need == IdentityNeed::optional) ui_.tolerate(ErrorPage::identityInvalid);
  bool known = engine_->queryBootloaderIdentity();
  bool unreadable = ui_.toleratedShown();
  ui_.tolerate(ErrorPage::none);
  if (known) {
    const DeviceIdentity& device = state_.device;
    display_.stage(fmt::format("handheld: {} ({}, {} bootloader) on {} ({} link)",
                               printable(device.modelId), printable(device.languageCode),
                               printable(device.bootloaderKind), printable(port()), linkName()));
    return kSuccessExitCode;
  }
  if (unreadable && !state_.stopRequested) {
    if (!output_.quiet) {
      fmt::print(stderr,
                 "vkflash: warning: the handheld's identity record could not be read; "
                 "reading on {} ({} link) all the same\n",
                 printable(port()), linkName());
    }
    return kSuccessExitCode;
  }
  // A query that ended without a page (the link went away) is still a failure.
  ui_.fail(ErrorPage::updateFailed, "the link ended during the identity query");
  return ui_.exitCode();
}

LinkOptions linkOptionsWithBlockReads(const LinkArgs& args, std::shared_ptr<BlockReadMode>* mode) {
  LinkOptions options = prepareLink(args);
  *mode = std::make_shared<BlockReadMode>();
  options.receiveMode = *mode;
  return options;
}

ReadResult readShowingProgress(FlashReader& reader, ProgressDisplay& display,
                               const FlashRange& range, uint64_t skip,
                               std::function<void(const ReadProgress&)> also) {
  skip = std::min<uint64_t>(skip, range.length);
  display.restart(range.length - skip);
  reader.onProgress([&display, skip, also](const ReadProgress& progress) {
    display.bytesSent(progress.done - skip, progress.total - skip);
    if (also) also(progress);
  });
  ReadResult result = reader.read(range.address, range.length, skip);
  if (result.complete) display.progress(100);
  display.finish();
  return result;
}

void FlashReadSession::underInterrupts(const std::function<void()>& work) {
  countInterrupts();
  InterruptWatch watch(
      display_, [this] { firstInterrupt(); },
      [this] {
        // Reading changes nothing on the handheld: the run may end at once.
        if (beforeAbort_) beforeAbort_();
        std::fflush(nullptr);
        std::_Exit(kInterruptedExitCode);
      });
  work();
}

ReadResult FlashReadSession::read(const FlashRange& range, ChunkSink& sink, uint64_t skip) {
  FlashReader reader(*source_, sink);
  ReadResult result;
  underInterrupts([&] {
    reading_ = &reader;
    result = readShowingProgress(reader, display_, range, skip);
    reading_ = nullptr;
  });
  return result;
}

void FlashReadSession::firstInterrupt() {
  interrupted_ = true;
  if (FlashReader* reader = reading_.load()) reader->requestStop();
  display_.stage("stopping after the chunk in flight (Ctrl-C again ends at once)");
}

std::string FlashReadSession::failureText(const ReadResult& result, const FlashRange& range) {
  std::string done = fmt::format("{} of {} bytes read", result.goodBytes, range.length);
  if (result.sinkRefused) return done;
  return fmt::format("the chunk at {} {} ({} attempt{}); {}", hexAddress(result.failedAt),
                     chunkOutcomeText(result.lastOutcome), result.attempts,
                     result.attempts == 1 ? "" : "s", done);
}

}  // namespace vk::cli
