/*
 * Sorts and deduplicates the fixup RVAs, then writes one block per page. Each block holds the page
 * RVA, the block's byte size, and one 16-bit entry per word, with the type in the top four bits
 * and the offset within the page below it. An empty list gives empty bytes.
 */
#include "base_relocs.h"

#include <algorithm>

#include "pe_format.h"

namespace celink {
namespace {

constexpr uint32_t kTypeShift = 12;

}  // namespace

Bytes buildBaseRelocations(std::vector<uint32_t> fixups) {
  std::sort(fixups.begin(), fixups.end());
  fixups.erase(std::unique(fixups.begin(), fixups.end()), fixups.end());
  Bytes b;
  for (size_t i = 0; i < fixups.size();) {
    uint32_t page = fixups[i] & ~(pe::kRelocPageSize - 1);
    size_t block = b.size();
    append32(b, page);
    append32(b, 0);
    for (; i < fixups.size() && (fixups[i] & ~(pe::kRelocPageSize - 1)) == page; ++i) {
      append16(b, static_cast<uint16_t>((pe::kRelBasedHighLow << kTypeShift) | (fixups[i] - page)));
    }
    // An odd entry count leaves the block 2 bytes short of a multiple of 4, so an absolute-type
    // entry fills it; 8 + 2 bytes becomes 12.
    if ((b.size() - block) % 4 != 0) append16(b, pe::kRelBasedAbsolute << kTypeShift);
    put32(b, block + 4, static_cast<uint32_t>(b.size() - block));
  }
  return b;
}

}  // namespace celink
