#include "operations/flash_read_session.h"

#include <fmt/format.h>

#include "flash/link_block_source.h"
#include "flash/protocol.h"
#include "operations/reader_slot.h"

namespace vk {

bool usable(SessionOpening opening) {
  return opening == SessionOpening::identified || opening == SessionOpening::identityUnreadable;
}

void FlashReadSession::ToleratingUi::showErrorPage(ErrorPage page) {
  if (page != ErrorPage::none && page == tolerated.load()) {
    toleratedShown = true;
    return;
  }
  inner_.showErrorPage(page);
}

FlashReadSession::FlashReadSession(WizardState& state, FlowUi& ui, FlashObserver& engineObserver,
                                   ReadObserver& observer)
    : ui_(ui), engineObserver_(engineObserver), observer_(observer), state_(state) {}

FlashReadSession::~FlashReadSession() {
  if (engine_) engine_->shutdown();
}

std::string FlashReadSession::port() const {
  return engine_ ? engine_->link().portName() : std::string();
}

SessionOpening FlashReadSession::open(const LinkOptions& options, IdentityNeed need) {
  std::shared_ptr<BlockReadMode> mode;
  LinkOptions withMode = withBlockReads(options, &mode);
  engine_ = std::make_unique<FlashEngine>(state_, ui_, engineObserver_);
  if (!engine_->openBootloaderLink(withMode)) return SessionOpening::noLink;
  SessionOpening opening = identify(need);
  if (usable(opening)) source_ = std::make_unique<LinkBlockSource>(engine_->link(), mode);
  return opening;
}

SessionOpening FlashReadSession::identify(IdentityNeed need) {
  if (need == IdentityNeed::optional) ui_.tolerated = ErrorPage::identityInvalid;
  bool known = engine_->queryBootloaderIdentity();
  bool unreadable = ui_.toleratedShown;
  ui_.tolerated = ErrorPage::none;
  ui_.toleratedShown = false;
  if (known) return SessionOpening::identified;
  if (unreadable && !state_.stopRequested) return SessionOpening::identityUnreadable;
  return SessionOpening::identityFailed;
}

LinkOptions withBlockReads(LinkOptions options, std::shared_ptr<BlockReadMode>* mode) {
  *mode = std::make_shared<BlockReadMode>();
  options.receiveMode = *mode;
  return options;
}

ReadResult readShowingProgress(FlashReader& reader, ReadObserver& observer, const FlashRange& range,
                               uint64_t skip, std::function<void(const ReadProgress&)> also) {
  skip = std::min<uint64_t>(skip, range.length);
  observer.readBegins(range.length - skip);
  reader.onProgress([&observer, skip, also](const ReadProgress& progress) {
    observer.readAdvances(progress.done - skip, progress.total - skip);
    if (also) also(progress);
  });
  ReadResult result = reader.read(range.address, range.length, skip);
  observer.readEnds(result.complete);
  return result;
}

ReadResult FlashReadSession::read(const FlashRange& range, ChunkSink& sink, uint64_t skip) {
  FlashReader reader(*source_, sink);
  publishReader(&reading_, reader);
  ReadResult result = readShowingProgress(reader, observer_, range, skip);
  withdrawReader(&reading_, reader);
  return result;
}

void FlashReadSession::requestStop() {
  interrupted_ = true;
  stopReads(reading_);
}

std::string FlashReadSession::failureText(const ReadResult& result, const FlashRange& range) {
  std::string done = fmt::format("{} of {} bytes read", result.goodBytes, range.length);
  if (result.sinkRefused) return done;
  return fmt::format("the chunk at {} {} ({} attempt{}); {}", addressText(result.failedAt),
                     chunkOutcomeText(result.lastOutcome), result.attempts,
                     result.attempts == 1 ? "" : "s", done);
}

}  // namespace vk
