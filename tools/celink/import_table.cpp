/*
 * Lays out an ordinal-only import section. It holds the directory (one descriptor per library plus
 * a zero terminator), all lookup tables, all address tables of the same size, then the library
 * names. Each import's lookup and address entries hold the same ordinal value. slotOffsets tells
 * the caller where each address entry sits, so a thunk written by writeThunk can jump through it.
 * No imports give an empty section.
 */
#include "import_table.h"

#include "pe_format.h"

namespace celink {
namespace {

constexpr uint32_t kEntrySize = 4;
// In ARM state pc reads 8 ahead, so #0 reaches the word at thunk + 8, which is kThunkSlotOffset.
constexpr uint32_t kLoadIpFromPc = 0xE59FC000;  // ldr ip, [pc, #0]
constexpr uint32_t kLoadPcFromIp = 0xE59CF000;  // ldr pc, [ip]

// Libraries in order of first appearance, each with its imports' indices.
std::vector<std::pair<std::string, std::vector<size_t>>> groupByLibrary(
    const std::vector<OrdinalImport>& imports) {
  std::vector<std::pair<std::string, std::vector<size_t>>> groups;
  for (size_t i = 0; i < imports.size(); ++i) {
    auto it = groups.begin();
    while (it != groups.end() && it->first != imports[i].dll) ++it;
    if (it == groups.end()) it = groups.insert(groups.end(), {imports[i].dll, {}});
    it->second.push_back(i);
  }
  return groups;
}

}  // namespace

ImportSection buildImportSection(const std::vector<OrdinalImport>& imports, uint32_t sectionRva) {
  ImportSection s;
  if (imports.empty()) return s;
  auto groups = groupByLibrary(imports);
  s.directorySize = static_cast<uint32_t>((groups.size() + 1) * pe::kImportDescriptorSize);
  // One entry per import plus a zero entry per library: 3 imports from 2 libraries need 5 entries,
  // or 20 bytes per table.
  uint32_t tableSize = static_cast<uint32_t>((imports.size() + groups.size()) * kEntrySize);
  uint32_t lookupOffset = s.directorySize;
  s.addressTableOffset = lookupOffset + tableSize;
  s.addressTableSize = tableSize;
  s.bytes.resize(s.addressTableOffset + tableSize, 0);
  s.slotOffsets.resize(imports.size());

  // One counter indexes both tables so they stay parallel.
  uint32_t entry = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    uint32_t descriptor = static_cast<uint32_t>(g * pe::kImportDescriptorSize);
    put32(s.bytes, descriptor, sectionRva + lookupOffset + entry * kEntrySize);
    // Descriptor word 0 points at the lookup table, word 12 at the name (appended next at the
    // current end), and word 16 at the address table.
    put32(s.bytes, descriptor + 12, sectionRva + static_cast<uint32_t>(s.bytes.size()));
    put32(s.bytes, descriptor + 16, sectionRva + s.addressTableOffset + entry * kEntrySize);
    appendAscii(s.bytes, groups[g].first);
    for (size_t i : groups[g].second) {
      uint32_t value = pe::kImportByOrdinal | imports[i].ordinal;
      put32(s.bytes, lookupOffset + entry * kEntrySize, value);
      s.slotOffsets[i] = s.addressTableOffset + entry * kEntrySize;
      put32(s.bytes, s.slotOffsets[i], value);
      ++entry;
    }
    ++entry;  // each library's tables end with a zero entry
  }
  padTo(s.bytes, 4);
  return s;
}

void writeThunk(Bytes& code, uint32_t at, uint32_t slotAddress) {
  put32(code, at, kLoadIpFromPc);
  put32(code, at + 4, kLoadPcFromIp);
  put32(code, at + kThunkSlotOffset, slotAddress);
}

}  // namespace celink
