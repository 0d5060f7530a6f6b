// One session of reading the handheld's flash: the link opened and the
// handheld identified as for `identity`, then ranges read chunk by chunk
// with a bar (rate and time left), the first Ctrl-C ending the read after
// the chunk in flight, the second at once. Used by read-flash, backup,
// verify and restore.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "cli/cli_ui.h"
#include "cli/flash_watch.h"
#include "cli/link_args.h"
#include "cli/progress_display.h"
#include "flash/flash_engine.h"
#include "flash/flash_reader.h"
#include "flash/link_block_source.h"
#include "operations/flash_range.h"
#include "operations/flash_record.h"

namespace vk::cli {

enum class IdentityNeed { required, optional };

struct ReadOutput {
  bool json = false;
  bool quiet = false;
  bool plain = false;
};

void addReadOutputOptions(CLI::App* command, ReadOutput& output);

// Runs `reader` over [range.address + skip, range.end()) with the bar;
// `also` hears of every chunk too.
ReadResult readShowingProgress(FlashReader& reader, ProgressDisplay& display,
                               const FlashRange& range, uint64_t skip = 0,
                               std::function<void(const ReadProgress&)> also = {});

// Links options whose reader takes block replies through `mode`.
LinkOptions linkOptionsWithBlockReads(const LinkArgs& args, std::shared_ptr<BlockReadMode>* mode);

class FlashReadSession {
 public:
  FlashReadSession(const LinkArgs& link, const ReadOutput& output);
  ~FlashReadSession();

  // Opens the link and reads the identity; 0, or the failure's exit code
  // after its error line. With IdentityNeed::optional an unreadable identity
  // record is a warning: a handheld whose record is damaged can still be
  // read (and backed up) before it is repaired.
  int open(IdentityNeed need = IdentityNeed::required);
  const DeviceIdentity& device() const { return state_.device; }
  std::string port() const;
  const char* linkName() const { return state_.serialLink ? "serial" : "USB"; }

  // Reads [range.address + skip, range.end()) into `sink`.
  ReadResult read(const FlashRange& range, ChunkSink& sink, uint64_t skip = 0);
  bool interrupted() const { return interrupted_; }
  // Runs `work` (which reads through source()) under the session's Ctrl-C
  // handling: the first interrupt stops the reader in `reading()`.
  void underInterrupts(const std::function<void()>& work);
  std::atomic<FlashReader*>& reading() { return reading_; }
  // Runs right before a second interrupt ends the process.
  void onAbort(std::function<void()> beforeExit) { beforeAbort_ = std::move(beforeExit); }

  FlashEngine& engine() { return *engine_; }
  ProgressDisplay& display() { return display_; }
  CliUi& ui() { return ui_; }
  FlashWatch& watch() { return watch_; }
  WizardState& state() { return state_; }
  BlockSource& source() { return *source_; }

  // "chunk at 0x24000 did not arrive in time (4 attempts); 16384 of 65536
  // bytes read" for a read that did not complete.
  static std::string failureText(const ReadResult& result, const FlashRange& range);

 private:
  void firstInterrupt();
  int identify(IdentityNeed need);

  LinkArgs link_;
  ReadOutput output_;
  WizardState state_;
  CliUi ui_{state_};
  ProgressDisplay display_;
  FlashRecord record_;
  FlashWatch watch_{display_, record_};
  std::unique_ptr<FlashEngine> engine_;
  std::unique_ptr<BlockSource> source_;
  std::atomic<FlashReader*> reading_{nullptr};
  std::atomic<bool> interrupted_{false};
  std::function<void()> beforeAbort_;
};

}  // namespace vk::cli
