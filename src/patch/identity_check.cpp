// The reserved-area check: the identity record's language against the
// language of the OEM block, read through the bootloader.
#include <chrono>

#include "flash/identity_record.h"
#include "flash/protocol.h"
#include "patch/patch_tool.h"
#include "platform/clock.h"

namespace vk {
namespace {

using namespace patch;

// A reply after the echo of the identity read's own request.
bool identityReplyArrived(const PatchState& patch, ProtocolState& protocol) {
  return patch.identityEchoSeen && protocol.rbmcReplyMode &&
         protocol.identityReply.get().find(protocol::kBlockEnd) != std::string::npos;
}

}  // namespace

DeviceIdentity PatchTool::readIdentityRecord() {
  std::string request = protocol::readRequest(kIdentityAddress, kIdentityReadLength);
  patch_.identityEchoSeen = false;
  patch_.identityEcho.set(request.substr(0, request.size() - 1));  // without "\r"
  link_.sendCommand(request);
  auto deadline = std::chrono::steady_clock::now() + scaled(kIdentityReplyLimitMs);
  // A reply that never comes is handled as an unusable record.
  while (!identityReplyArrived(patch_, protocol_) && std::chrono::steady_clock::now() < deadline) {
    sleepMs(kIdentityReplyPollMs);
  }
  identityAnswered_ = identityReplyArrived(patch_, protocol_);
  patch_.identityEcho.clear();
  if (!identityAnswered_) protocol_.identityReply.clear();
  protocol_.rbmcReplyMode = false;
  IdentityFields fields = identityFieldsOf(protocol_.identityReply.get());
  if (!fields.usable) protocol_.identityReply.clear();
  identity_ = DeviceIdentity{};
  identity_.setModelId(fields.modelId);
  identity_.setBootloaderKind(fields.bootloaderKind);
  identity_.setLanguageCode(fields.languageCode);
  return identity_;
}

// Armed, its reply awaited and its event reset before the command goes out,
// so an answer that comes at once is not missed and a late hook or reply of
// the previous read cannot count for this one.
void PatchTool::sendOemRead(uint32_t offset) {
  patch_.oemReply.expect(kOemReadLength);
  patch_.languageCheckArmed = true;
  link_.sendCommand(protocol::readRequest(offset, kOemReadLength));
}

// The hook decides a read by clearing the flag before it signals; a reply
// that came whole undecided signals with the flag still up, and a reply
// that does not come runs out the limit.
PatchTool::OemReadEnd PatchTool::awaitOemRead() {
  if (!patch_.checkLanguageEvent.wait(kOemReadLimitMs)) return OemReadEnd::timedOut;
  return patch_.languageCheckArmed ? OemReadEnd::replyUndecided : OemReadEnd::decided;
}

PatchOutcome PatchTool::checkLanguage(bool repair) {
  patch_.log.logPatchStep("Begin checking...");
  report(PatchStep::readingIdentity);
  readIdentityRecord();
  protocol_.identityReply.clear();
  report(PatchStep::scanning);
  uint32_t offset = kOemFirstOffset;
  bool first = true;
  for (uint32_t read = 1;; ++read) {
    if (hooks_.progress) hooks_.progress->scanRead(read, kOemScanReads);
    sendOemRead(offset);
    OemReadEnd end = awaitOemRead();
    if (end == OemReadEnd::decided) {
      oemOffset_ = offset;
      return oemFound(repair);
    }
    // Timed out after the hook had cleared the flag.
    if (!patch_.languageCheckArmed) return PatchOutcome::checkEnded;
    if (offset >= kOemScanEnd) {
      patch_.languageCheckArmed = false;
      patch_.log.logPatchStep("Can't find data");
      return PatchOutcome::notFound;
    }
    offset = first ? kOemScanStart : offset + kOemScanStep;
    first = false;
  }
}

PatchOutcome PatchTool::oemFound(bool repair) {
  protocol_.rbmcReplyMode = false;
  patch_.languageCheckArmed = false;
  std::string oem = patch_.oemLanguage.get();
  if (oem.empty()) {
    patch_.log.logPatchStep("Empty...");
    link_.purgeInput();
    return PatchOutcome::empty;
  }
  if (oem == identity_.languageCode) {
    patch_.log.logPatchStep("Same...");
    return PatchOutcome::same;
  }
  patch_.log.logPatchStep("different...");
  if (!repair) return PatchOutcome::differentOnly;
  if (!identityAnswered_) {
    // Asked once more before the repair: never erase on no information.
    patch_.log.logPatchStep("The identity record was not answered: asking again");
    protocol_.identityReply.clear();
    protocol_.rbmcReplyMode = false;
    readIdentityRecord();
  }
  if (!identityAnswered_) {
    patch_.log.logPatchStep("Stopped before erase: the identity record was not answered");
    return endRepair(PatchOutcome::readStopped);
  }
  return fixLangErr();
}

}  // namespace vk
