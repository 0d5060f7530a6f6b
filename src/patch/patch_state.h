// What the patch tool's main thread (check, repair) and its reader thread
// (language hook, receive modes) share. Flags are atomics; the image
// buffers are filled by the reader and read by the main thread only after
// the reader's event.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "flash/protocol_state.h"
#include "patch/patch_constants.h"
#include "patch/patch_log.h"
#include "platform/event.h"

namespace vk {

struct PatchState {
  PatchState() { identityText.set(patch::kIdentityBase); }

  // The check.
  std::atomic<bool> languageCheckArmed{false};
  SizedText oemLanguage{patch::kCodeLength + 1};
  SizedText identityText{patch::kIdentityTextSize};
  Event checkLanguageEvent;

  // The repair.
  std::atomic<bool> serialLink{true};
  std::atomic<bool> blockReadMode{false};
  std::atomic<bool> logoReadMode{false};
  // The last block the modes collected was followed by its end token.
  std::atomic<bool> blockFramed{false};
  // The request line whose echo must come before the block's start mark
  // (set before the mode is armed): a late reply to an earlier request is
  // passed over.
  SizedText awaitedEcho{patch::kIdentityTextSize * 2};
  // The identity read's request (without its terminator), and whether its
  // echo came: only a reply after it answers the read.
  SizedText identityEcho{patch::kIdentityTextSize * 2};
  std::atomic<bool> identityEchoSeen{false};
  std::vector<uint8_t> blockImage = std::vector<uint8_t>(patch::kBlockImageSize);
  std::vector<uint8_t> chunkImage = std::vector<uint8_t>(patch::kBlockBytes);
  std::vector<uint8_t> logoBlock = std::vector<uint8_t>(patch::kLogoBlockSize);
  Event fixLangErrEvent;

  PatchLog log;
};

}  // namespace vk
