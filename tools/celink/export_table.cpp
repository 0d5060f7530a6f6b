/*
 * Builds the export section in one buffer. The fixed-size directory, address table, name pointer
 * table and ordinal table come first, zero-filled. The library name and export names are appended
 * after them, each RVA being sectionRva plus where the text lands. Addresses stay in the given
 * order, while name pointers follow name order; the ordinal at the same position gives that name's
 * index into the address table.
 */
#include "export_table.h"

#include <algorithm>
#include <numeric>

#include "pe_format.h"

namespace celink {
namespace {

constexpr uint32_t kOrdinalBase = 1;

}  // namespace

Bytes buildExportSection(const std::string& library, const std::vector<Export>& exports,
                         uint32_t sectionRva) {
  const uint32_t count = static_cast<uint32_t>(exports.size());
  const uint32_t addresses = pe::kExportDirectorySize;
  const uint32_t namePointers = addresses + 4 * count;
  const uint32_t ordinals = namePointers + 4 * count;
  Bytes b(ordinals + 2 * count, 0);

  std::vector<uint32_t> byName(count);
  std::iota(byName.begin(), byName.end(), 0);
  // With exports b then a, byName is {1, 0}, so the first name pointer goes to a and its ordinal
  // entry is 1.
  std::sort(byName.begin(), byName.end(),
            [&](uint32_t a, uint32_t c) { return exports[a].name < exports[c].name; });

  put32(b, 12, sectionRva + static_cast<uint32_t>(b.size()));  // library name
  appendAscii(b, library);
  put32(b, 16, kOrdinalBase);
  put32(b, 20, count);  // address table entries
  put32(b, 24, count);  // name pointers
  put32(b, 28, sectionRva + addresses);
  put32(b, 32, sectionRva + namePointers);
  put32(b, 36, sectionRva + ordinals);
  for (uint32_t i = 0; i < count; ++i) {
    put32(b, addresses + 4 * i, exports[i].rva);
    uint32_t e = byName[i];
    put32(b, namePointers + 4 * i, sectionRva + static_cast<uint32_t>(b.size()));
    put16(b, ordinals + 2 * i, static_cast<uint16_t>(e));
    appendAscii(b, exports[e].name);
  }
  padTo(b, 4);
  return b;
}

}  // namespace celink
