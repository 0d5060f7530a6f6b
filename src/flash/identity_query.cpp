// Reads the identity record at 0x22800 through the bootloader and fills the
// handheld's identity from it.
#include <chrono>
#include <string>

#include "flash/flash_engine.h"
#include "flash/identity_record.h"
#include "platform/clock.h"

namespace vk {
namespace {

constexpr uint32_t kIdentityLimitMs = 10000;
constexpr uint32_t kIdentityPollMs = 10;

constexpr std::string_view kShortModelName = "Lumo 7150";
constexpr std::string_view kFullModelId = "Zq Lumo q7150";

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

bool FlashEngine::queryBootloaderIdentity() {
  // A stale answer of an earlier query must not satisfy this one.
  protocol_.identityReply.clear();
  protocol_.rbmcReplyMode = false;
  link_.sendCommand(protocol::identityRequest());

  bool page = progressPageShowing();
  if (page) armWatchdog(kIdentityLimitMs);
  auto deadline = std::chrono::steady_clock::now() + scaled(kIdentityLimitMs);
  while (!(has(protocol_.identityReply.get(), protocol::kBlockEnd) && protocol_.rbmcReplyMode)) {
    if (state_.stopRequested) return false;
    // Without a page the query keeps its own limit; the missing answer is
    // then handled as an invalid one.
    if (!page && std::chrono::steady_clock::now() >= deadline) break;
    sleepMs(kIdentityPollMs);
  }
  if (page) killWatchdog();
  protocol_.rbmcReplyMode = false;

  DeviceIdentity& device = state_.device;
  IdentityFields fields = identityFieldsOf(protocol_.identityReply.get());
  if (fields.usable) {
    device.setModelId(fields.modelId);
    device.setBootloaderKind(fields.bootloaderKind);
    device.setLanguageCode(fields.languageCode);
  } else {
    device.setModelId("");
    device.setRomVersion("");
    device.setLanguageCode("");
    protocol_.identityReply.clear();
  }
  if (has(device.modelId, kShortModelName)) device.setModelId(kFullModelId);
  if (device.modelId.empty() || device.languageCode.empty()) {
    ui_.showErrorPage(ErrorPage::identityInvalid);
    return false;
  }
  return true;
}

}  // namespace vk
