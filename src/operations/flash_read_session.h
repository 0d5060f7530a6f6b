// One session of reading the handheld's flash: the link opened and the
// handheld identified as for `identity`, then ranges read chunk by chunk,
// reported to a ReadObserver; a stop request ends a read after the chunk in
// flight. Used by read-flash, backup, verify and restore.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "flash/flash_engine.h"
#include "flash/flash_reader.h"
#include "flash/link_block_source.h"
#include "operations/flash_range.h"
#include "operations/read_observer.h"

namespace vk {

enum class IdentityNeed { required, optional };

// How opening a read session ended.
enum class SessionOpening {
  identified,          // the link is up and the handheld identified
  identityUnreadable,  // up, the identity record unreadable (IdentityNeed::optional)
  noLink,              // no port answered as a bootloader
  identityFailed,      // the identity refused, or the link ended during its query
};
bool usable(SessionOpening opening);

// Runs `reader` over [range.address + skip, range.end()), reporting to
// `observer`; `also` hears of every chunk too.
ReadResult readShowingProgress(FlashReader& reader, ReadObserver& observer, const FlashRange& range,
                               uint64_t skip = 0,
                               std::function<void(const ReadProgress&)> also = {});

// `options` whose reader takes block replies through `mode`.
LinkOptions withBlockReads(LinkOptions options, std::shared_ptr<BlockReadMode>* mode);

class FlashReadSession {
 public:
  // The engine runs on `state`, shows its error pages to `ui` and reports to
  // `engineObserver`.
  FlashReadSession(WizardState& state, FlowUi& ui, FlashObserver& engineObserver,
                   ReadObserver& observer);
  ~FlashReadSession();

  // Opens the link on `options`' ports and reads the identity. With
  // IdentityNeed::optional an unreadable identity record is no failure: a
  // handheld whose record is damaged can still be read (and backed up)
  // before it is repaired.
  SessionOpening open(const LinkOptions& options, IdentityNeed need = IdentityNeed::required);
  const DeviceIdentity& device() const { return state_.device; }
  std::string port() const;
  const char* linkName() const { return state_.serialLink ? "serial" : "USB"; }

  // Reads [range.address + skip, range.end()) into `sink`.
  ReadResult read(const FlashRange& range, ChunkSink& sink, uint64_t skip = 0);
  // Ends the read in `reading()` after its chunk in flight; interrupted()
  // then says so.
  void requestStop();
  bool interrupted() const { return interrupted_; }
  std::atomic<FlashReader*>& reading() { return reading_; }

  FlashEngine& engine() { return *engine_; }
  WizardState& state() { return state_; }
  BlockSource& source() { return *source_; }
  ReadObserver& observer() { return observer_; }

  // "chunk at 0x24000 did not arrive in time (4 attempts); 16384 of 65536
  // bytes read" for a read that did not complete.
  static std::string failureText(const ReadResult& result, const FlashRange& range);

 private:
  // Passes every request on, but notes the identity page it tolerates
  // instead of showing it.
  class ToleratingUi : public FlowUi {
   public:
    explicit ToleratingUi(FlowUi& inner) : inner_(inner) {}
    void showErrorPage(ErrorPage page) override;
    void requestClose() override { inner_.requestClose(); }
    void hideProgressPage() override { inner_.hideProgressPage(); }
    void showWaitBox() override { inner_.showWaitBox(); }
    void closeWaitBox() override { inner_.closeWaitBox(); }
    int showPowerWarningPage(const std::function<bool()>& nextAllowed) override {
      return inner_.showPowerWarningPage(nextAllowed);
    }
    void setPowerNextEnabled(bool enabled) override { inner_.setPowerNextEnabled(enabled); }
    std::string uiText(int stringId) const override { return inner_.uiText(stringId); }
    std::atomic<ErrorPage> tolerated{ErrorPage::none};
    std::atomic<bool> toleratedShown{false};

   private:
    FlowUi& inner_;
  };

  SessionOpening identify(IdentityNeed need);

  ToleratingUi ui_;
  FlashObserver& engineObserver_;
  ReadObserver& observer_;
  WizardState& state_;
  std::unique_ptr<FlashEngine> engine_;
  std::unique_ptr<BlockSource> source_;
  std::atomic<FlashReader*> reading_{nullptr};
  std::atomic<bool> interrupted_{false};
};

}  // namespace vk
