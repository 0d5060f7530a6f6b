// State shared by the reader thread, the senders and the download thread.
// Flags are atomics; texts sit behind a mutex and are bounded.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "flash/protocol.h"
#include "platform/event.h"

namespace vk {

enum EraseState : int { kEraseNotSent = 0, kEraseAwaited = 1, kEraseAnswered = 2 };

// A zero-terminated text field of a capacity fixed at construction
// (terminator included): longer texts are cut at the field's size.
class SizedText {
 public:
  explicit SizedText(size_t capacity) : capacity_(capacity) {}
  void set(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.assign(text.substr(0, capacity_ - 1));
  }
  std::string get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  // Stores `text` only when it fits whole; otherwise clears the field and
  // returns false (for texts that must never be cut, such as paths).
  bool setWhole(std::string_view text) {
    bool fits = text.size() < capacity_;
    set(fits ? text : std::string_view());
    return fits;
  }
  void clear() { set({}); }
  size_t capacity() const { return capacity_; }

 private:
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::string text_;
};

template <size_t Capacity>
class BoundedText : public SizedText {
 public:
  BoundedText() : SizedText(Capacity) {}
};

struct ProtocolState {
  ProtocolState() = default;
  explicit ProtocolState(size_t identityReplySize) : identityReply(identityReplySize) {}

  std::atomic<bool> rbmcReplyMode{false};
  std::atomic<bool> wdataPromptPending{false};
  std::atomic<int> eraseState{kEraseNotSent};
  std::atomic<bool> blockState{false};
  SizedText identityReply{protocol::kIdentityReplySize};

  Event portTestEvent;
  Event eraseEvent;
  Event notifyEvent;
  Event hBeginWriteEvent;
};

// What the reader and the download thread share about the download.
struct DownloadContext {
  static constexpr size_t kErrorTextSize = 128;
  static constexpr size_t kPathSize = 260;
  static constexpr size_t kLengthTextSize = 92;

  BoundedText<kErrorTextSize> lastError;
  BoundedText<kPathSize> imagePath;
  BoundedText<kPathSize> addressText;
  BoundedText<kPathSize> offsetText;
  BoundedText<kLengthTextSize> lengthText;
  // Set by the reader when it starts the download thread, cleared by the
  // thread on every way out; while set the reader ignores parameter lines.
  std::atomic<bool> running{false};
};

}  // namespace vk
