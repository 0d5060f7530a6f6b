// The reader's rules for what the bootloader sends: bytes are collected into
// a pending line, complete lines are recognised by the texts they contain.
// This class holds no thread and no port, so every rule can be driven byte
// by byte in tests.
#pragma once

#include <functional>
#include <string>

#include "flash/protocol_state.h"

namespace vk {

class ReplyRules {
 public:
  struct Hooks {
    std::function<void()> byteAccepted;   // re-arm the progress watchdog
    std::function<void()> startDownload;  // the download-start echo arrived
    std::function<std::string()> wizardImagePath;
  };

  ReplyRules(ProtocolState& protocol, DownloadContext& download, Hooks hooks);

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
  bool pendingFull() const { return pendingLine_.size() >= protocol::kPendingLineSize - 1; }
  void completeLine();
  bool joiningBlock() const;
  void applyLineRules();
  void applyParameterRules();

  ProtocolState& protocol_;
  DownloadContext& download_;
  Hooks hooks_;
  std::function<void()> refused_;
  std::string pendingLine_;
  std::string replyLine_;
  bool inBlock_ = false;
};

}  // namespace vk
