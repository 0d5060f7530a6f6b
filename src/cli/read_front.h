// The command line's side of a read session: the --json/--quiet/--plain
// options, the bar, the error lines and exit codes, and Ctrl-C (the first
// ends the read after the chunk in flight, the second at once).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

#include "cli/cli_ui.h"
#include "cli/flash_watch.h"
#include "cli/link_args.h"
#include "cli/progress_display.h"
#include "operations/flash_read_session.h"
#include "operations/flash_record.h"

namespace vk::cli {

struct ReadOutput {
  bool json = false;
  bool quiet = false;
  bool plain = false;
};

void addReadOutputOptions(CLI::App* command, ReadOutput& output);

class ReadFront {
 public:
  ReadFront(const LinkArgs& link, const ReadOutput& output);

  // Opens the session; 0, or the failure's exit code after its error line.
  // An unreadable identity record (IdentityNeed::optional) is a warning.
  int open(IdentityNeed need = IdentityNeed::required);
  // Reads under the Ctrl-C handling.
  ReadResult read(const FlashRange& range, ChunkSink& sink, uint64_t skip = 0);
  // Runs `work` (which reads through source()) under the Ctrl-C handling:
  // the first interrupt stops the reader in `reading()`.
  void underInterrupts(const std::function<void()>& work);
  // Runs right before a second interrupt ends the process.
  void onAbort(std::function<void()> beforeExit) { beforeAbort_ = std::move(beforeExit); }

  FlashReadSession& session() { return session_; }
  const DeviceIdentity& device() const { return session_.device(); }
  std::string port() const { return session_.port(); }
  const char* linkName() const { return session_.linkName(); }
  bool interrupted() const { return session_.interrupted(); }
  std::atomic<FlashReader*>& reading() { return session_.reading(); }
  FlashEngine& engine() { return session_.engine(); }
  WizardState& state() { return state_; }
  BlockSource& source() { return session_.source(); }
  ProgressDisplay& display() { return display_; }
  CliUi& ui() { return ui_; }
  FlashWatch& watch() { return watch_; }

 private:
  void firstInterrupt();

  LinkArgs link_;
  ReadOutput output_;
  WizardState state_;
  CliUi ui_{state_};
  ProgressDisplay display_;
  FlashRecord record_;
  FlashWatch watch_{display_, record_};
  FlashReadSession session_{state_, ui_, watch_, display_};
  std::function<void()> beforeAbort_;
};

}  // namespace vk::cli
