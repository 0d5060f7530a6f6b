#include "patch/read_reply_watch.h"

namespace vk {

void ReadReplyWatch::expect(uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  reply_.reset(count);
  awaited_ = true;
  whole_.reset();
}

// A reply that is short, long or refused never signals: the read's time
// limit ends it, as it ends a reply that does not come.
void ReadReplyWatch::take(uint8_t byte) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!awaited_) return;
  reply_.feed(&byte, 1);
  if (!reply_.done()) return;
  awaited_ = false;
  if (reply_.whole()) whole_.set();
}

}  // namespace vk
