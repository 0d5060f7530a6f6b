// Fitting a line of text to the terminal's width without losing its
// meaning: a port's path is shortened in its middle first; a line that is
// redrawn in place (and so must never wrap) then loses words from its
// middle, never its last word.
#pragma once

#include <string>
#include <string_view>

namespace vk::cli {

// The text with `path` (when it occurs in it) shortened in its middle to
// "head...tail" so that the whole is narrower than `columns`, as far as a
// path of at least kShortestPath characters allows.
std::string shortenPathToFit(const std::string& text, std::string_view path, int columns);

// A line that is printed once and not redrawn: its path shortened as
// above, then, when still too wide, folded between words onto indented
// rows ("\n  "), each narrower than `columns` where its words allow.
std::string foldLine(const std::string& text, std::string_view path, int columns);

// As above, then cut in its middle ("... ") so that it is narrower than
// `columns`; its last word stays.
std::string fitLiveLine(const std::string& text, std::string_view path, int columns);

constexpr size_t kShortestPath = 12;

}  // namespace vk::cli
