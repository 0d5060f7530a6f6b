/*
 * Parses module definition text into a ModuleDef, one line at a time. parseModuleDef clears the
 * output and passes each line to a Parser, which sends unindented lines to keyword handling and
 * indented lines to the block opened by the latest EXPORTS or IMPORTS keyword. Members attach to
 * whichever of these keywords precedes them, and imports take the DLL named on that IMPORTS line.
 * The first line not understood stops parsing, and LIBRARY and ENTRY must both appear.
 */
#include "module_def.h"

#include <sstream>

#include "text_lines.h"

namespace celink {
namespace {

// Image bases are multiples of 64 KB.
constexpr unsigned long kBaseGranularity = 0x10000;

enum class Block { kNone, kExports, kImports };

struct Parser {
  ModuleDef& def;
  Block block = Block::kNone;
  std::string importDll;

  bool keyword(const std::vector<std::string>& w) {
    const std::string& k = w[0];
    if (k == "LIBRARY" && w.size() == 2) {
      def.library = w[1];
    } else if (k == "ENTRY" && w.size() == 2) {
      def.entry = w[1];
    } else if (k == "EXPORTS" && w.size() == 1) {
      block = Block::kExports;
    } else if (k == "IMPORTS" && w.size() == 2) {
      importDll = w[1];
      block = Block::kImports;
    } else {
      // Any other keyword, or a known one with the wrong word count, ends up here and fails unless
      // it is a valid BASE line.
      return k == "BASE" && w.size() == 2 && base(w[1]);
    }
    return true;
  }

  bool base(const std::string& text) {
    unsigned long value = 0;
    // 0x10000000 passes; 0x10008000 leaves 0x8000 as remainder and is rejected.
    if (!parseNumber(text, 0xFFFFFFFFul, value) || value % kBaseGranularity != 0) return false;
    def.imageBase = static_cast<uint32_t>(value);
    return true;
  }

  bool member(const std::vector<std::string>& w) {
    if (block == Block::kExports && w.size() == 1) {
      def.exports.push_back(w[0]);
      return true;
    }
    unsigned long ordinal = 0;
    // "Sleep @496" gives ordinal 496; an ordinal above 0xFFFF or a second word without '@' fails.
    if (block == Block::kImports && w.size() == 2 && w[1][0] == '@' &&
        parseNumber(w[1].substr(1), 0xFFFF, ordinal)) {
      def.imports.push_back({importDll, w[0], static_cast<uint16_t>(ordinal)});
      return true;
    }
    return false;
  }

  bool line(const std::string& text) {
    std::vector<std::string> w = splitWords(text);
    if (isCommentOrBlank(w)) return true;
    // Only the first character decides the handler; an indented line before any block fails
    // because member matches neither block.
    bool indented = !text.empty() && (text[0] == ' ' || text[0] == '\t');
    return indented ? member(w) : keyword(w);
  }
};

}  // namespace

bool parseModuleDef(const std::string& text, ModuleDef& out, std::string& error) {
  out = ModuleDef{};
  Parser parser{out, Block::kNone, {}};
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!parser.line(line)) {
      error = "module definition line " + std::to_string(number) + " not understood: " + line;
      return false;
    }
  }
  if (out.library.empty() || out.entry.empty()) {
    error = "module definition needs LIBRARY and ENTRY";
    return false;
  }
  return true;
}

}  // namespace celink
