// The patch tool's link: the engine's opener and reader with the patch
// tool's options, and the language hook its reader runs on every line.
#include "patch/language_rules.h"
#include "patch/patch_tool.h"

namespace vk {
namespace {

// Runs on the reader's thread for every complete line while a reserved-area
// read is awaited: an OEM code or an erased reply decides the read.
void languageHook(PatchState& patch, BootloaderLink& link, const std::string& line) {
  if (!patch.languageCheckArmed) return;
  bool marker = line.find(patch::kOemMarker) != std::string::npos;
  std::string code = marker ? oemCodeOf(line) : std::string();
  if (marker && code.empty()) return;  // the check's wait runs out: next offset
  if (!marker && !isErasedReply(line)) return;
  if (!code.empty()) {
    patch.oemLanguage.set(code);
    // Set, never appended: the text holds one code whatever was found before.
    patch.identityText.set(std::string(patch::kIdentityBase) + code);
  }
  patch.languageCheckArmed = false;
  link.purgeInput();
  patch.checkLanguageEvent.set();
}

// Runs on the reader's thread for every complete line: the echo of the
// identity read drops whatever reply came before it (a late reply to an
// earlier read), so only its own reply answers it.
void identityEchoHook(PatchState& patch, ProtocolState& protocol, const std::string& line) {
  if (patch.identityEchoSeen) return;
  std::string echo = patch.identityEcho.get();
  if (echo.empty() || line.find(echo) == std::string::npos) return;
  protocol.identityReply.clear();
  protocol.rbmcReplyMode = false;
  patch.identityEchoSeen = true;
}

}  // namespace

LinkOptions patchLinkOptions(LinkOptions base, PatchState& patch, ProtocolState& protocol,
                             BootloaderLink& link, std::shared_ptr<ReceiveMode> modes) {
  base.stopActiveSyncAlways = true;
  base.gateInput = false;
  base.receiveMode = std::move(modes);
  ReplyPolicy& policy = base.replyPolicy;
  policy.taskZeroRule = false;
  policy.joinBlockLines = false;
  policy.downloadRules = false;
  policy.pendingLineSize = patch::kPendingLineSize;
  policy.replyLineSize = patch::kPendingLineSize;
  policy.lineHook = [&patch, &protocol, &link](const std::string& line) {
    identityEchoHook(patch, protocol, line);
    languageHook(patch, link, line);
  };
  return base;
}

PatchTool::PatchTool(WizardState& state, Hooks hooks)
    : state_(state),
      hooks_(std::move(hooks)),
      link_(state, protocol_, download_, refusalHooks()),
      fastRead_(std::make_shared<BlockReadMode>()),
      modes_(std::make_shared<BlockReceiveModes>(patch_, fastRead_)),
      blockSource_(link_, fastRead_) {}

// An erase or a block answered "F   " ends its wait at once (instead of
// letting it run out), marked as refused.
BootloaderLink::Hooks PatchTool::refusalHooks() {
  BootloaderLink::Hooks hooks;
  hooks.refused = [this] {
    refusedAnswer_ = true;
    protocol_.eraseEvent.set();
    protocol_.notifyEvent.set();
  };
  return hooks;
}

PatchTool::~PatchTool() {
  link_.shutdown();
}

bool PatchTool::openLink(const std::vector<PortChoice>& ports,
                         std::function<std::unique_ptr<SerialPort>()> makePort) {
  ports_ = ports;
  makePort_ = makePort;
  LinkOptions base;
  base.ports = ports;
  base.makePort = std::move(makePort);
  base.stopActiveSync = hooks_.stopActiveSync;
  base.afterUnlock = hooks_.afterUnlock;
  bool answered = link_.open(patchLinkOptions(std::move(base), patch_, protocol_, link_, modes_));
  patch_.serialLink = state_.serialLink.load();
  return answered;
}

}  // namespace vk
