// Feeds arbitrary received bytes to the reader's rules: nothing may crash or
// grow past its buffer, whatever the handheld (or line noise) sends.
#include <cstddef>
#include <cstdint>

#include "flash/reply_rules.h"
#include "fuzz_require.h"

using namespace vk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ProtocolState protocol;
  DownloadContext download;
  // The first byte sets what the senders are waiting for.
  uint8_t flags = data[0];
  protocol.rbmcReplyMode = flags & 1;
  protocol.wdataPromptPending = flags & 2;
  protocol.eraseState = (flags >> 2) % 3;
  protocol.blockState = flags & 16;
  download.running = flags & 32;
  ReplyRules rules(protocol, download, {nullptr, nullptr, [] { return std::string("image.nbf"); }});

  for (size_t i = 1; i < size; ++i) {
    // 0xFE stands for a pass in which nothing arrived.
    int byte = data[i] == 0xFE ? ReplyRules::kNoByte : data[i];
    if (rules.pass(byte) == ReplyRules::Outcome::taskZero) rules.beginBurst();
    require(rules.pendingLine().size() < protocol::kPendingLineSize);
    require(rules.replyLine().size() < protocol::kReplyLineSize);
  }
  require(protocol.identityReply.get().size() < protocol::kIdentityReplySize);
  require(download.addressText.get().size() < DownloadContext::kPathSize);
  require(download.lengthText.get().size() < DownloadContext::kLengthTextSize);
  return 0;
}
