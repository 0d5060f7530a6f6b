// The read in flight, published so that a stop asked from another thread
// (Ctrl-C) reaches it, also one asked between two reads (a backup's ranges):
// the stop stays in the slot and ends the next read before its first chunk.
#pragma once

#include <atomic>

#include "flash/flash_reader.h"

namespace vk {

using ReaderSlot = std::atomic<FlashReader*>;

// The slot's mark for "stop asked": never a reader, never dereferenced.
inline FlashReader* stopAsked() {
  static char mark;
  return reinterpret_cast<FlashReader*>(&mark);
}

// Publishes `reader`; a stop asked before reaches it at once.
inline void publishReader(ReaderSlot* slot, FlashReader& reader) {
  if (slot == nullptr) return;
  FlashReader* seen = slot->load();
  while (seen != stopAsked()) {
    if (slot->compare_exchange_weak(seen, &reader)) return;
  }
  reader.requestStop();
}

// The read ended; a stop asked meanwhile stays for the next one.
inline void withdrawReader(ReaderSlot* slot, FlashReader& reader) {
  if (slot == nullptr) return;
  FlashReader* expected = &reader;
  slot->compare_exchange_strong(expected, nullptr);
}

// Stops the read in flight and every later one.
inline void stopReads(ReaderSlot& slot) {
  FlashReader* reader = slot.exchange(stopAsked());
  if (reader != nullptr && reader != stopAsked()) reader->requestStop();
}

}  // namespace vk
