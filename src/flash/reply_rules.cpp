#include "flash/reply_rules.h"

#include "platform/debug_out.h"

namespace vk {
namespace {

using namespace protocol;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

bool startsWith(const std::string& text, std::string_view part) {
  return text.compare(0, part.size(), part) == 0;
}

// The text after `key` up to the first carriage return or backspace.
std::string valueAfter(const std::string& line, std::string_view key) {
  size_t start = line.find(key) + key.size();
  size_t end = line.find_first_of("\r\b", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

ReplyRules::ReplyRules(ProtocolState& protocol, DownloadContext& download, Hooks hooks,
                       ReplyPolicy policy)
    : protocol_(protocol),
      download_(download),
      hooks_(std::move(hooks)),
      policy_(std::move(policy)) {
  pendingLine_.reserve(policy_.pendingLineSize);
  replyLine_.reserve(policy_.replyLineSize);
}

void ReplyRules::append(std::string_view text) {
  size_t room = policy_.pendingLineSize - 1 - pendingLine_.size();
  pendingLine_.append(text.substr(0, room));
}

ReplyRules::Outcome ReplyRules::pass(int byte) {
  // Texts are zero-terminated: a zero byte adds nothing.
  bool received = byte > 0 && byte <= 0xFF;
  if (received && !pendingFull()) pendingLine_.push_back(static_cast<char>(byte));

  if (policy_.taskZeroRule && contains(pendingLine_, kTaskZero)) return Outcome::taskZero;
  if (received && hooks_.byteAccepted) hooks_.byteAccepted();
  if (contains(pendingLine_, kLineFeedTrigger)) append("\n");
  if (contains(pendingLine_, kWdataPrompt) && protocol_.wdataPromptPending.exchange(false)) {
    protocol_.hBeginWriteEvent.set();
    pendingLine_.clear();
  }
  if (!inBlock_ && contains(pendingLine_, kBlockStart)) {
    pendingLine_.assign(kBlockStart);
    inBlock_ = true;
  }
  // A pending line that fills its buffer counts as complete.
  if (contains(pendingLine_, "\r") || contains(pendingLine_, kBlockEnd) || pendingFull()) {
    completeLine();
  }
  if (byte >= 0 && byte <= 0xFF && policy_.byteHook) policy_.byteHook(static_cast<uint8_t>(byte));
  return Outcome::carryOn;
}

bool ReplyRules::idlePassMatters() const {
  return contains(pendingLine_, kLineFeedTrigger) || contains(pendingLine_, kWdataPrompt);
}

bool ReplyRules::joiningBlock() const {
  return policy_.joinBlockLines && protocol_.rbmcReplyMode && startsWith(replyLine_, kBlockStart) &&
         !contains(replyLine_, kBlockEnd);
}

void ReplyRules::completeLine() {
  if (joiningBlock()) {
    size_t room = policy_.replyLineSize - 1 - replyLine_.size();
    replyLine_.append(pendingLine_, 0, room);
  } else {
    replyLine_.assign(pendingLine_, 0, policy_.replyLineSize - 1);
  }
  pendingLine_.clear();
  inBlock_ = false;
  applyLineRules();
}

void ReplyRules::applyLineRules() {
  bool success = contains(replyLine_, kSuccess);
  bool failure = contains(replyLine_, kFailure);
  int awaited = kEraseAwaited;
  if (success && protocol_.eraseState.compare_exchange_strong(awaited, kEraseAnswered)) {
    protocol_.eraseEvent.set();
  }
  awaited = kEraseAwaited;
  bool eraseRefused =
      failure && protocol_.eraseState.compare_exchange_strong(awaited, kEraseAnswered);
  if (success && protocol_.blockState) {
    protocol_.notifyEvent.set();
    debugOut("\r\n Line 505: Recive bootloader return TRUE \r\n");
  }
  if (failure && protocol_.blockState) {
    debugOut("\r\n Line 509: Recive bootloader return false \r\n");
  }
  if ((eraseRefused || (failure && protocol_.blockState)) && refused_) refused_();
  if (policy_.lineHook) policy_.lineHook(replyLine_);
  if (!policy_.downloadRules) {
    applyReplyRules();
  } else if (!download_.running) {
    applyParameterRules();
  }
}

void ReplyRules::applyParameterRules() {
  if (contains(replyLine_, kFileKey) && hooks_.wizardImagePath) {
    // Never cut: a path that does not fit leaves the field empty, and the
    // download refuses the wizard's over-long path the same way.
    download_.imagePath.setWhole(hooks_.wizardImagePath());
  }
  if (contains(replyLine_, kAddressKey))
    download_.addressText.set(valueAfter(replyLine_, kAddressKey));
  if (contains(replyLine_, kLengthKey))
    download_.lengthText.set(valueAfter(replyLine_, kLengthKey));
  if (contains(replyLine_, kOffsetKey))
    download_.offsetText.set(valueAfter(replyLine_, kOffsetKey));
  if (contains(replyLine_, kDownloadStartEcho)) {
    download_.running = true;
    if (hooks_.startDownload) hooks_.startDownload();
  }
  applyReplyRules();
}

void ReplyRules::applyReplyRules() {
  if (contains(replyLine_, kRbmcKey)) protocol_.rbmcReplyMode = true;
  if (contains(replyLine_, kBlockEnd)) protocol_.identityReply.set(replyLine_);
  if (contains(replyLine_, kPortTest)) protocol_.portTestEvent.set();
  if (!joiningBlock()) replyLine_.clear();
}

}  // namespace vk
