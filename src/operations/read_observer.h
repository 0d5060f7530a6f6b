// What a read of the flash reports while it goes: the step it is at, a new
// count of bytes to read, the bytes read so far and its end. A write (of a
// restore) reports its begin and end; its bytes come through the engine's
// FlashObserver. The command line draws it as a bar; tests record it.
#pragma once

#include <cstdint>
#include <string_view>

namespace vk {

class ReadObserver {
 public:
  virtual ~ReadObserver() = default;
  virtual void stage(std::string_view text) = 0;
  virtual void readBegins(uint64_t total) = 0;
  virtual void readAdvances(uint64_t done, uint64_t total) = 0;
  virtual void readEnds(bool complete) = 0;
  virtual void writeBegins(uint64_t total) = 0;
  virtual void writeEnds() = 0;
  // From an erase until the range's first block is written (a restore's
  // identity block: until it is read back) the range may be blank: nothing
  // may end the program in between.
  virtual void writeSection(bool /*entering*/) {}
};

}  // namespace vk
