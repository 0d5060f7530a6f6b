// What the engine reports while it works. vkflash draws a progress bar from
// it; the wizard's Progress page moves its bar and percentage text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace vk {

// One of the opener's port attempts: reported when it starts (`trying`) and
// when it ends.
enum class AttemptOutcome { trying, cannotOpen, noReader, noAnswer, answered };

struct LinkAttemptReport {
  uint32_t number = 0;  // 1-based
  uint32_t count = 0;   // attempts in all
  std::string port;
  AttemptOutcome outcome = AttemptOutcome::trying;
  PortStatus openStatus = PortStatus::ok;  // why the port did not open (cannotOpen)
};

// A flash command that the download is about to send.
enum class FlashStepKind { erase, block };

struct FlashStep {
  FlashStepKind kind = FlashStepKind::block;
  uint32_t address = 0;  // flash address (the erase: the start of its range)
  uint32_t length = 0;
};

class FlashObserver {
 public:
  virtual ~FlashObserver() = default;
  // The bar's range becomes 0..100 at position 0.
  virtual void progressReset() {}
  // Percentage of the image written (0..100).
  virtual void progress(int /*percent*/) {}
  // Image data handed to the link so far, of `total` bytes to send.
  virtual void bytesSent(uint64_t /*sent*/, uint64_t /*total*/) {}
  // A step of the run, for front ends that narrate ("erasing flash").
  virtual void stage(std::string_view /*text*/) {}
  // The opener's attempts as they happen.
  virtual void linkAttempt(const LinkAttemptReport& /*report*/) {}
  // The download is about to send an erase or a data block.
  virtual void flashStep(const FlashStep& /*step*/) {}
  // The handheld answered the awaited erase or block with a refusal.
  virtual void handheldRefused() {}
  // The link ended without being asked to (the handheld hung up).
  virtual void linkLost() {}
  // The download thread has ended; `finished` when the image was written
  // and started.
  virtual void downloadEnded(bool /*finished*/) {}
};

}  // namespace vk
