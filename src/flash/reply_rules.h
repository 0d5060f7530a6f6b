// The reader's rules for what the bootloader sends: bytes are collected into
// a pending line, complete lines are recognised by the texts they contain.
// This class holds no thread and no port, so every rule can be driven byte
// by byte in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "flash/protocol_state.h"

namespace vk {

// Which rules a reader applies: the wizard's full set by default; the patch
// tool's reader is a narrower variation of it.
struct ReplyPolicy {
  bool taskZeroRule = true;    // "task 0" ends the reader
  bool joinBlockLines = true;  // lines of an "rbmc" block are joined up to "JEXE"
  // ":F=", ":A=", ":L=", ":O=" and the download-start echo (while no
  // download runs); without them ":rbmc=", "JEXE" and "Port Test" always
  // apply.
  bool downloadRules = true;
  size_t pendingLineSize = protocol::kPendingLineSize;
  size_t replyLineSize = protocol::kReplyLineSize;
  // Sees every complete line after the acknowledgement rules and before the
  // reply rules.
  std::function<void(const std::string& line)> lineHook;
  // Sees every received byte, zero bytes included, once the rules have
  // handled it (a line it completes has been through `lineHook`).
  std::function<void(uint8_t byte)> byteHook;
};

class ReplyRules {
 public:
  struct Hooks {
    std::function<void()> byteAccepted;   // re-arm the progress watchdog
    std::function<void()> startDownload;  // the download-start echo arrived
    std::function<std::string()> wizardImagePath;
  };

  ReplyRules(ProtocolState& protocol, DownloadContext& download, Hooks hooks,
             ReplyPolicy policy = {});

  // Called when the handheld refuses the awaited erase or a data block.
  void onRefusal(std::function<void()> hook) { refused_ = std::move(hook); }

  enum class Outcome { carryOn, taskZero };

  // One pass of the byte loop: `byte` is an accepted received byte (0..255)
  // or kNoByte when nothing arrived in this pass.
  Outcome pass(int byte);
  static constexpr int kNoByte = -1;

  void beginBurst() { pendingLine_.clear(); }
  bool linePending() const { return !pendingLine_.empty(); }
  // Whether a pass without a byte could change anything: only the line-feed
  // trigger and a write prompt that is not yet awaited act without a byte.
  // Otherwise the reader may sleep until the next byte instead of passing
  // every 10 ms.
  bool idlePassMatters() const;
  const std::string& pendingLine() const { return pendingLine_; }
  const std::string& replyLine() const { return replyLine_; }

 private:
  void append(std::string_view text);
  bool pendingFull() const { return pendingLine_.size() >= policy_.pendingLineSize - 1; }
  void completeLine();
  bool joiningBlock() const;
  void applyLineRules();
  void applyParameterRules();
  void applyReplyRules();

  ProtocolState& protocol_;
  DownloadContext& download_;
  Hooks hooks_;
  ReplyPolicy policy_;
  std::function<void()> refused_;
  std::string pendingLine_;
  std::string replyLine_;
  bool inBlock_ = false;
};

}  // namespace vk
