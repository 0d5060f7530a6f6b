#include "wizard/ui_strings.h"

namespace vk {

void UiStrings::load(const Loader& loader) {
  buffers_.clear();
  for (const StringSlot& slot : kLoadedStrings) {
    std::string text = loader(slot.id).value_or(std::string());
    // A zero byte ends the text, as in the fixed buffer it is copied to.
    text = text.substr(0, text.find('\0'));
    if (text.size() >= slot.capacity) text.resize(slot.capacity - 1u);
    buffers_[slot.id] = std::move(text);
  }
}

const std::string& UiStrings::text(int id) const {
  static const std::string kEmpty;
  auto found = buffers_.find(id);
  return found == buffers_.end() ? kEmpty : found->second;
}

}  // namespace vk
