#include "cli/line_fit.h"

namespace vk::cli {
namespace {

constexpr std::string_view kEllipsis = "...";
// Of a shortened path, this share of what is kept comes from its start; the
// rest (the distinctive end of a device name) from its end.
constexpr size_t kHeadShare = 3;
// A folded line's further rows start this far in.
constexpr size_t kFoldIndent = 2;

size_t room(int columns) {
  return columns > 1 ? static_cast<size_t>(columns - 1) : 0;
}

std::string shortPath(std::string_view path, size_t keep) {
  size_t kept = keep - kEllipsis.size();
  size_t head = kept / kHeadShare;
  size_t tail = kept - head;
  return std::string(path.substr(0, head)) + std::string(kEllipsis) +
         std::string(path.substr(path.size() - tail));
}

}  // namespace

std::string shortenPathToFit(const std::string& text, std::string_view path, int columns) {
  size_t width = room(columns);
  size_t at = path.empty() ? std::string::npos : text.find(path);
  if (text.size() <= width || at == std::string::npos || path.size() <= kShortestPath) {
    return text;
  }
  size_t over = text.size() - width;
  size_t keep = path.size() > over + kShortestPath ? path.size() - over : kShortestPath;
  return text.substr(0, at) + shortPath(path, keep) + text.substr(at + path.size());
}

std::string foldLine(const std::string& text, std::string_view path, int columns) {
  std::string line = shortenPathToFit(text, path, columns);
  size_t width = room(columns);
  std::string out;
  size_t rowStart = 0;  // where the current row starts in `out`
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at + 1);
    if (end == std::string::npos) end = line.size();
    std::string word = line.substr(at, end - at);  // with its leading blank
    bool fullRow = out.size() - rowStart + word.size() > width && out.size() > rowStart;
    if (fullRow && word.front() == ' ') {
      out += "\n";
      rowStart = out.size();
      out += std::string(kFoldIndent, ' ') + word.substr(1);
    } else {
      out += word;
    }
    at = end;
  }
  return out;
}

std::string fitLiveLine(const std::string& text, std::string_view path, int columns) {
  std::string line = shortenPathToFit(text, path, columns);
  size_t width = room(columns);
  if (line.size() <= width) return line;
  size_t lastSpace = line.rfind(' ');
  std::string last = lastSpace == std::string::npos ? std::string() : line.substr(lastSpace);
  std::string joint = std::string(kEllipsis);
  if (last.size() + joint.size() >= width) return line.substr(0, width);
  std::string head = line.substr(0, width - last.size() - joint.size());
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return head + joint + last;
}

}  // namespace vk::cli
