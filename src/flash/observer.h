// What the engine reports while it works. vkflash draws a progress bar from
// it; the wizard's Progress page moves its bar and percentage text.
#pragma once

#include <cstdint>
#include <string_view>

namespace vk {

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
};

}  // namespace vk
