// The loaded copies of the UI string table: one buffer per loaded ID with
// the capacity of string_ids.h, filled once at start and read by the pages.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "ui/string_loader.h"
#include "wizard/string_ids.h"

namespace vk {

class UiStrings {
 public:
  using Loader = StringLoader;

  // Loads every ID of kLoadedStrings; a text longer than its buffer is cut
  // to capacity - 1 bytes, a missing one leaves its buffer empty.
  void load(const Loader& loader);

  // The loaded text of `id`; empty for an ID that is not loaded.
  const std::string& text(int id) const;

 private:
  std::map<int, std::string> buffers_;
};

}  // namespace vk
