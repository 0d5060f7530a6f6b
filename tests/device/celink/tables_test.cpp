// The import, export, base relocation and resource sections, read back the
// way a loader reads them.
#include <gtest/gtest.h>

#include "base_relocs.h"
#include "export_table.h"
#include "import_table.h"
#include "resource_section.h"

namespace celink {
namespace {

constexpr uint32_t kRva = 0x5000;

std::string asciiAt(const Bytes& b, uint32_t rva) {
  return std::string(reinterpret_cast<const char*>(b.data() + rva - kRva));
}

TEST(ImportSection, ListsOrdinalsPerLibraryWithAddressSlots) {
  std::vector<OrdinalImport> imports = {
      {"COREDLL.dll", "Sleep", 496}, {"OTHER.dll", "F", 7}, {"COREDLL.dll", "GetLastError", 516}};
  ImportSection s = buildImportSection(imports, kRva);
  ASSERT_EQ(s.directorySize, 3 * 20u);  // two libraries and the terminator

  struct Library {
    const char* name;
    std::vector<size_t> members;
  };
  const Library libraries[] = {{"COREDLL.dll", {0, 2}}, {"OTHER.dll", {1}}};
  for (size_t d = 0; d < 2; ++d) {
    uint32_t lookup = get32(s.bytes, d * 20) - kRva, slots = get32(s.bytes, d * 20 + 16) - kRva;
    EXPECT_EQ(asciiAt(s.bytes, get32(s.bytes, d * 20 + 12)), libraries[d].name);
    for (size_t i = 0; i <= libraries[d].members.size(); ++i) {
      bool end = i == libraries[d].members.size();
      uint32_t want = end ? 0 : 0x80000000u | imports[libraries[d].members[i]].ordinal;
      EXPECT_EQ(get32(s.bytes, lookup + 4 * i), want) << d << "/" << i;
      EXPECT_EQ(get32(s.bytes, slots + 4 * i), want) << d << "/" << i;
      if (!end) {
        EXPECT_EQ(s.slotOffsets[libraries[d].members[i]], slots + 4 * i);
      }
    }
    EXPECT_GE(slots, s.addressTableOffset);
    EXPECT_LT(slots, s.addressTableOffset + s.addressTableSize);
  }
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(s.bytes[2 * 20 + i], 0) << "terminator byte " << i;
}

TEST(ImportThunk, LoadsTheSlotAddressAndJumpsThroughIt) {
  Bytes code(16, 0);
  writeThunk(code, 4, 0x10003040);
  EXPECT_EQ(get32(code, 4), 0xE59FC000u);   // ldr ip, [pc, #0]: the word 8 bytes on
  EXPECT_EQ(get32(code, 8), 0xE59CF000u);   // ldr pc, [ip]
  EXPECT_EQ(get32(code, 12), 0x10003040u);  // at thunk + kThunkSlotOffset
  EXPECT_EQ(kThunkSlotOffset, 8u);
}

TEST(ExportSection, NamesSortedWithTheirOrdinals) {
  Bytes b = buildExportSection("LIB.dll", {{"Zeta", 0x1100}, {"Alpha", 0x1200}}, kRva);
  EXPECT_EQ(asciiAt(b, get32(b, 12)), "LIB.dll");
  EXPECT_EQ(get32(b, 16), 1u);  // ordinal base
  ASSERT_EQ(get32(b, 20), 2u);
  ASSERT_EQ(get32(b, 24), 2u);
  uint32_t functions = get32(b, 28) - kRva, names = get32(b, 32) - kRva,
           ordinals = get32(b, 36) - kRva;
  const std::pair<const char*, uint32_t> expected[] = {{"Alpha", 0x1200}, {"Zeta", 0x1100}};
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(asciiAt(b, get32(b, names + 4 * i)), expected[i].first);
    uint16_t index = get16(b, ordinals + 2 * i);
    EXPECT_EQ(get32(b, functions + 4 * index), expected[i].second) << expected[i].first;
  }
}

TEST(BaseRelocations, OneBlockPerPageSortedAndPadded) {
  Bytes b = buildBaseRelocations({0x2008, 0x1004, 0x1000, 0x1004, 0x1FFC});
  // Page 0x1000: three entries and one padding entry; page 0x2000: one and padding.
  ASSERT_EQ(b.size(), (8u + 4 * 2) + (8u + 2 * 2));
  EXPECT_EQ(get32(b, 0), 0x1000u);
  EXPECT_EQ(get32(b, 4), 16u);
  EXPECT_EQ(get16(b, 8), 0x3000);
  EXPECT_EQ(get16(b, 10), 0x3004);
  EXPECT_EQ(get16(b, 12), 0x3FFC);
  EXPECT_EQ(get16(b, 14), 0x0000);
  EXPECT_EQ(get32(b, 16), 0x2000u);
  EXPECT_EQ(get32(b, 20), 12u);
  EXPECT_EQ(get16(b, 24), 0x3008);
  EXPECT_EQ(get16(b, 26), 0x0000);
  EXPECT_TRUE(buildBaseRelocations({}).empty());
}

// Follows type -> name -> language and returns the data entry's offset.
uint32_t findResource(const Bytes& b, std::array<uint16_t, 3> path) {
  uint32_t dir = 0;
  for (size_t level = 0; level < 3; ++level) {
    uint16_t count = get16(b, dir + 14);
    uint32_t next = 0;
    for (uint16_t i = 0; i < count; ++i) {
      uint32_t entry = dir + 16 + 8 * i;
      if (get32(b, entry) == path[level]) next = get32(b, entry + 4);
    }
    if (next == 0) return 0;
    bool subdirectory = next & 0x80000000u;
    if (subdirectory != (level < 2)) return 0;
    dir = next & 0x7FFFFFFFu;
  }
  return dir;
}

TEST(ResourceSection, DirectoryLeadsToEachResourcesData) {
  std::vector<Resource> resources = {
      {16, 1, 0x0409, {1, 2, 3}}, {3, 7, 0x0409, {4, 5, 6, 7, 8}}, {16, 1, 0x0804, {9}}};
  Bytes b = buildResourceSection(resources, kRva);
  for (const Resource& r : resources) {
    uint32_t entry = findResource(b, {r.type, r.id, r.language});
    ASSERT_NE(entry, 0u) << r.type << "/" << r.id << "/" << r.language;
    uint32_t data = get32(b, entry) - kRva, size = get32(b, entry + 4);
    EXPECT_EQ(data % 4, 0u);
    ASSERT_LE(data + size, b.size());
    EXPECT_EQ(Bytes(b.begin() + data, b.begin() + data + size), r.data);
  }
  EXPECT_EQ(findResource(b, {16, 2, 0x0409}), 0u);
}

}  // namespace
}  // namespace celink
