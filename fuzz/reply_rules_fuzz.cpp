// Feeds arbitrary received bytes to the reader's rules (the wizard's or the
// patch tool's): nothing may crash or grow past its buffer, whatever the
// handheld (or line noise) sends.
#include <cstddef>
#include <cstdint>

#include "flash/reply_rules.h"
#include "fuzz_require.h"
#include "patch/language_rules.h"
#include "patch/patch_constants.h"

using namespace vk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets what the senders are waiting for and whose reader
  // it is.
  uint8_t flags = data[0];
  bool patchReader = flags & 64;
  ProtocolState protocol(patchReader ? patch::kIdentityReplySize : protocol::kIdentityReplySize);
  DownloadContext download;
  ReplyPolicy policy;
  if (patchReader) {
    policy.taskZeroRule = false;
    policy.joinBlockLines = false;
    policy.downloadRules = false;
    policy.pendingLineSize = patch::kPendingLineSize;
    policy.replyLineSize = patch::kPendingLineSize;
    policy.lineHook = [](const std::string& line) {
      require(oemCodeOf(line).size() <= patch::kCodeLength);
      (void)isErasedReply(line);
    };
  }
  protocol.rbmcReplyMode = flags & 1;
  protocol.wdataPromptPending = flags & 2;
  protocol.eraseState = (flags >> 2) % 3;
  protocol.blockState = flags & 16;
  download.running = flags & 32;
  ReplyRules rules(protocol, download, {nullptr, nullptr, [] { return std::string("image.nbf"); }},
                   policy);

  for (size_t i = 1; i < size; ++i) {
    // 0xFE stands for a pass in which nothing arrived.
    int byte = data[i] == 0xFE ? ReplyRules::kNoByte : data[i];
    if (rules.pass(byte) == ReplyRules::Outcome::taskZero) rules.beginBurst();
    require(rules.pendingLine().size() < policy.pendingLineSize);
    require(rules.replyLine().size() < policy.replyLineSize);
  }
  require(protocol.identityReply.get().size() < protocol.identityReply.capacity());
  require(download.addressText.get().size() < DownloadContext::kPathSize);
  require(download.lengthText.get().size() < DownloadContext::kLengthTextSize);
  return 0;
}
