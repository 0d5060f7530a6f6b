#include "sim/command_words.h"

namespace vk::sim {
namespace {

constexpr size_t kMaxHexDigits = 8;
constexpr uint32_t kHexRadix = 16;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool parseHex32(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() > kMaxHexDigits) return false;
  uint32_t result = 0;
  for (char c : text) {
    int digit = hexDigit(c);
    if (digit < 0) return false;
    result = result * kHexRadix + static_cast<uint32_t>(digit);
  }
  *value = result;
  return true;
}

}  // namespace vk::sim
