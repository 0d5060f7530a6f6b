// Tells when the reply to a reserved-area read has come whole: ":rbmc=",
// "JEXS", the counted bytes and "JEXE" right after them. The check's main
// thread starts the watch before each read's command; the link's reader
// feeds it every received byte, zero bytes included (the lines the language
// hook sees drop those, so they cannot be counted there).
#pragma once

#include <cstdint>
#include <mutex>

#include "flash/block_receiver.h"
#include "platform/event.h"

namespace vk {

class ReadReplyWatch {
 public:
  // `whole` is signalled when an awaited reply has come whole.
  explicit ReadReplyWatch(Event& whole) : whole_(whole) {}

  // Main thread, before the command goes out: forgets what came before and
  // resets the event, so a reply that ended before this call cannot count
  // for the new read.
  void expect(uint32_t count);
  // Reader thread: one received byte.
  void take(uint8_t byte);

 private:
  Event& whole_;
  std::mutex mutex_;
  BlockReceiver reply_;
  bool awaited_ = false;
};

}  // namespace vk
