// The bootloader's unlock: four lines that must arrive one right after the
// other. A line out of turn starts the sequence again (the password line
// itself counts as its first step).
#pragma once

#include <cstddef>
#include <string_view>

namespace vk::sim {

class UnlockSequence {
 public:
  // Feeds one command line (terminator stripped); true once unlocked.
  bool feed(std::string_view text);
  bool unlocked() const { return unlocked_; }

 private:
  size_t step_ = 0;
  bool unlocked_ = false;
};

}  // namespace vk::sim
