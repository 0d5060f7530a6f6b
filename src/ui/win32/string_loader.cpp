#include "ui/win32/string_loader.h"

namespace vk {
namespace {

// Larger than every buffer of the table: UiStrings cuts to the capacities.
constexpr int kLoadBufferBytes = 4096;

}  // namespace

StringLoader resourceStringLoader(HINSTANCE instance) {
  return [instance](int id) -> std::optional<std::string> {
    char buffer[kLoadBufferBytes] = {};
    const int length = LoadStringA(instance, static_cast<UINT>(id), buffer, kLoadBufferBytes);
    if (length <= 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(length));
  };
}

}  // namespace vk
