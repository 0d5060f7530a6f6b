// The patch tool's bootloader side: its link (the engine's link with the
// patch tool's options), the reserved-area check and the identity block
// repair. The check and the repair run on the caller's thread; the link's
// reader runs the language hook and the receive modes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flash/bootloader_link.h"
#include "flash/device_identity.h"
#include "flash/link_block_source.h"
#include "flash/protocol_state.h"
#include "flash/wizard_state.h"
#include "patch/block_receive_modes.h"
#include "patch/patch_flow.h"
#include "patch/patch_state.h"

namespace vk {

// The link options of the patch tool's opener and reader, over `base`'s
// ports and port factory: ActiveSync stopped on every open, no input gate,
// the narrow reply rules with the language hook, the receive modes.
LinkOptions patchLinkOptions(LinkOptions base, PatchState& patch, ProtocolState& protocol,
                             BootloaderLink& link, std::shared_ptr<ReceiveMode> modes);

class PatchTool {
 public:
  struct Hooks {
    std::function<void()> stopActiveSync;
    // After the unlock sequence on the port that answered.
    std::function<void(const PortChoice&)> afterUnlock;
    // Called once the block is written ("OK2"): start the wizard.
    std::function<void()> startWizard;
    // True right before the erase is sent (from then on the block may be
    // blank), false once it is written and read back, or given up.
    std::function<void(bool)> writeSection;
    // Hears of the steps and of the bytes moved; may be null.
    PatchProgress* progress = nullptr;
  };

  PatchTool(WizardState& state, Hooks hooks);
  ~PatchTool();
  PatchTool(const PatchTool&) = delete;
  PatchTool& operator=(const PatchTool&) = delete;

  // Eight attempts over `ports`; true when one answered the port test.
  bool openLink(const std::vector<PortChoice>& ports,
                std::function<std::unique_ptr<SerialPort>()> makePort);

  // The identity record at 0x22800 (0x28 bytes), not mapped.
  DeviceIdentity readIdentityRecord();
  // The last identity read was answered (usable or not).
  bool identityAnswered() const { return identityAnswered_; }
  // The whole check: same, empty, notFound, checkEnded, or (with `repair`)
  // the repair's outcome, else differentOnly.
  PatchOutcome checkLanguage(bool repair);
  // Reads the identity block, saves it beside the log, puts the identity
  // text in and writes it back.
  PatchOutcome fixLangErr();
  // Erases the block and writes `block` (16384 bytes), reads it back and
  // compares; any failure after the erase was sent writes the block again
  // (the link reopened when it closed), a bounded number of times. After
  // the read-back starts the wizard when `thenWizard`. Ends the link
  // whatever happens.
  PatchOutcome writeIdentityBlock(const std::vector<uint8_t>& block, bool thenWizard = true);
  // Writes a block saved by an earlier repair back: only with its record,
  // and (unless `force`) only a block that holds an identity record and
  // comes from this unit. The current block is saved first.
  PatchOutcome restoreBlock(const std::string& path, bool force = false);

  PatchState& patch() { return patch_; }
  ProtocolState& protocol() { return protocol_; }
  BootloaderLink& link() { return link_; }
  const DeviceIdentity& identity() const { return identity_; }
  const std::string& savedBlockPath() const { return savedBlockPath_; }
  // The command that writes the block back after a failed write (empty
  // before a block was saved or loaded).
  std::string recoveryCommand() const;
  void shutdown() { link_.shutdown(); }

 private:
  enum class WriteStep { verified, differs, failed };

  bool readUsbBlock();
  bool readSerialChunks();
  bool readBlockAgain(const std::vector<uint8_t>& first);
  bool requestBlock(std::atomic<bool>& mode, uint32_t address, uint32_t length, uint32_t limitMs,
                    const char* doneText, const char* timeoutText);
  bool saveBlock(const std::vector<uint8_t>& block, const std::vector<uint8_t>& after,
                 const std::vector<uint8_t>& oemRead = {});
  std::optional<std::vector<uint8_t>> readCurrentBlock();
  std::vector<uint8_t> readOemBlock();
  WriteStep writeOnce(const std::vector<uint8_t>& block);
  bool sendErase();
  bool sendBlockData(const std::vector<uint8_t>& block);
  bool sendFrame(const std::vector<uint8_t>& block);
  bool linkUsable();
  BootloaderLink::Hooks refusalHooks();
  void endWriteSection();
  std::string recoveryText() const;
  PatchOutcome endRepair(PatchOutcome outcome);
  void sendOemRead(uint32_t offset);
  enum class OemReadEnd { decided, replyUndecided, timedOut };
  OemReadEnd awaitOemRead();
  PatchOutcome oemFound(bool repair);
  void report(PatchStep step);
  void reportBytes(uint64_t done, uint64_t total);
  std::optional<std::vector<uint8_t>> readBlockShown(PatchStep step);

  WizardState& state_;
  Hooks hooks_;
  PatchState patch_;
  ProtocolState protocol_{patch::kIdentityReplySize};
  DownloadContext download_;
  BootloaderLink link_;
  std::shared_ptr<BlockReadMode> fastRead_;
  std::shared_ptr<BlockReceiveModes> modes_;
  LinkBlockSource blockSource_;
  DeviceIdentity identity_;
  bool identityAnswered_ = false;
  // The awaited erase or block was answered "F   ".
  std::atomic<bool> refusedAnswer_{false};
  // Where the check found the OEM block (its read's offset).
  std::optional<uint32_t> oemOffset_;
  std::string savedBlockPath_;
  // The file that holds what the block held before this run's write.
  std::string recoveryPath_;
  // The ports of the first open, for a reopen after a hang-up.
  std::vector<PortChoice> ports_;
  std::function<std::unique_ptr<SerialPort>()> makePort_;
};

}  // namespace vk
