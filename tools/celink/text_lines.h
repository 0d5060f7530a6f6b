// Splitting of the small line-oriented description files into words.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace celink {

inline std::vector<std::string> splitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline bool isCommentOrBlank(const std::vector<std::string>& words) {
  return words.empty() || words[0][0] == '#' || words[0][0] == ';';
}

// Parses an unsigned number in decimal or 0x-hex; false unless all of `text`
// is the number and it fits `limit`.
inline bool parseNumber(const std::string& text, unsigned long limit, unsigned long& out) {
  if (text.empty()) return false;
  try {
    size_t used = 0;
    out = std::stoul(text, &used, 0);
    return used == text.size() && out <= limit && text[0] != '-';
  } catch (...) {
    return false;
  }
}

}  // namespace celink
