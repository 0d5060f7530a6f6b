/*
 * Reads the version description text into a VersionInfo and encodes it as a VS_VERSIONINFO
 * resource. parseVersionInfo clears the output and hands each line to parseLine, which dispatches
 * on the first word; a repeated setting overwrites the earlier one, while string lines accumulate
 * in order. buildVersionResource assembles the tree bottom-up with node: the root holds the fixed
 * file information as its binary value and two children, StringFileInfo with one table keyed by
 * language and codepage, and VarFileInfo with the Translation pair.
 */
#include "version_info.h"

#include <cstdio>
#include <sstream>

#include "text_lines.h"

namespace celink {
namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructVersion = 0x00010000;
constexpr uint32_t kFixedFlagsMask = 0x3F;
constexpr uint32_t kFileOsWindows32 = 0x00000004;  // VOS__WINDOWS32
// The thirteen 32-bit fields of fixedFileInfo: 13 × 4 = 52 bytes.
constexpr uint16_t kFixedInfoSize = 52;
constexpr uint16_t kBinaryValue = 0;
constexpr uint16_t kTextValue = 1;

struct FileTypeName {
  const char* name;
  uint32_t value;
};
constexpr FileTypeName kFileTypes[] = {{"app", 1}, {"dll", 2}};

// Needs exactly four dot-separated numbers of at most 0xFFFF: "1.4.0" fails on the fourth read,
// "1.4.0.0.1" on the final check, and an empty part fails parseNumber.
bool parseVersion(const std::string& text, std::array<uint16_t, 4>& out) {
  std::istringstream in(text);
  std::string part;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned long value = 0;
    if (!std::getline(in, part, '.') || !parseNumber(part, 0xFFFF, value)) return false;
    out[i] = static_cast<uint16_t>(value);
  }
  return !std::getline(in, part, '.');
}

bool parseFileType(const std::string& text, uint32_t& out) {
  for (const FileTypeName& t : kFileTypes) {
    if (text == t.name) {
      out = t.value;
      return true;
    }
  }
  return false;
}

bool parseU16(const std::string& text, uint16_t& out) {
  unsigned long value = 0;
  if (!parseNumber(text, 0xFFFF, value)) return false;
  out = static_cast<uint16_t>(value);
  return true;
}

// The text after the first `count` words of `line`.
std::string restAfterWords(const std::string& line, int count) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = line.find_first_not_of(" \t", at);
    at = line.find_first_of(" \t", at);
  }
  at = line.find_first_not_of(" \t", at);
  size_t end = line.find_last_not_of(" \t\r");
  return at == std::string::npos ? "" : line.substr(at, end - at + 1);
}

bool parseLine(const std::string& line, VersionInfo& out) {
  std::vector<std::string> w = splitWords(line);
  if (isCommentOrBlank(w)) return true;
  // String lines are matched before the two-word check because their text may span any number of
  // words.
  if (w[0] == "string" && w.size() >= 3) {
    out.strings.emplace_back(w[1], restAfterWords(line, 2));
    return true;
  }
  if (w.size() != 2) return false;
  if (w[0] == "fileversion") return parseVersion(w[1], out.fileVersion);
  if (w[0] == "productversion") return parseVersion(w[1], out.productVersion);
  if (w[0] == "filetype") return parseFileType(w[1], out.fileType);
  if (w[0] == "language") return parseU16(w[1], out.language);
  if (w[0] == "codepage") return parseU16(w[1], out.codepage);
  return false;
}

// One node of the version tree: length, value length, type, key, padding to
// 32 bits, value, padding, children. The length covers everything but the
// padding after the last child.
Bytes node(const std::string& key, uint16_t valueLength, uint16_t type, const Bytes& value,
           const std::vector<Bytes>& children) {
  Bytes b;
  append16(b, 0);
  append16(b, valueLength);
  append16(b, type);
  appendUtf16(b, key);
  padTo(b, 4);
  b.insert(b.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    // Padding goes before each child, so none follows the last child and the length set below
    // excludes it.
    padTo(b, 4);
    b.insert(b.end(), child.begin(), child.end());
  }
  // The length slot written as 0 above is patched once the key, value and children are in place.
  put16(b, 0, static_cast<uint16_t>(b.size()));
  return b;
}

uint32_t high(const std::array<uint16_t, 4>& v) {
  return (uint32_t{v[0]} << 16) | v[1];
}
uint32_t low(const std::array<uint16_t, 4>& v) {
  return (uint32_t{v[2]} << 16) | v[3];
}

Bytes fixedFileInfo(const VersionInfo& info) {
  Bytes b;
  const uint32_t fields[] = {kFixedSignature,
                             kFixedStructVersion,
                             high(info.fileVersion),
                             low(info.fileVersion),
                             high(info.productVersion),
                             low(info.productVersion),
                             kFixedFlagsMask,
                             0,
                             kFileOsWindows32,
                             info.fileType,
                             0,
                             0,
                             0};
  for (uint32_t f : fields) append32(b, f);
  return b;
}

Bytes stringFileInfo(const VersionInfo& info) {
  std::vector<Bytes> strings;
  for (const auto& [key, text] : info.strings) {
    Bytes value;
    appendUtf16(value, text);
    // A text value's length counts characters plus the terminator: 10 for "Some text".
    strings.push_back(node(key, static_cast<uint16_t>(text.size() + 1), kTextValue, value, {}));
  }
  char tableKey[9];
  // Language 0x0409 and codepage 1200 give the key "040904b0"; eight digits and the terminator
  // fill the 9-byte buffer.
  std::snprintf(tableKey, sizeof(tableKey), "%04x%04x", info.language, info.codepage);
  Bytes table = node(tableKey, 0, kTextValue, {}, strings);
  return node("StringFileInfo", 0, kTextValue, {}, {table});
}

Bytes varFileInfo(const VersionInfo& info) {
  Bytes translation;
  append16(translation, info.language);
  append16(translation, info.codepage);
  Bytes var =
      node("Translation", static_cast<uint16_t>(translation.size()), kBinaryValue, translation, {});
  return node("VarFileInfo", 0, kTextValue, {}, {var});
}

}  // namespace

bool parseVersionInfo(const std::string& text, VersionInfo& out, std::string& error) {
  out = VersionInfo{};
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!parseLine(line, out)) {
      error = "version description line " + std::to_string(number) + " not understood: " + line;
      return false;
    }
  }
  return true;
}

Bytes buildVersionResource(const VersionInfo& info) {
  return node("VS_VERSION_INFO", kFixedInfoSize, kBinaryValue, fixedFileInfo(info),
              {stringFileInfo(info), varFileInfo(info)});
}

}  // namespace celink
