// Links the handheld library's real ARM object and checks the image the way
// the handheld would use it: calls reach thunks, thunks reach the address
// slots of the right ordinals, absolute words are all relocated.
#include "linker.h"

#include <gtest/gtest.h>

#include <map>

#include "base_relocs.h"
#include "elf_format.h"
#include "pe_writer.h"
#include "test_files.h"

namespace celink {
namespace {

struct Linked {
  ElfObject object;
  ModuleDef def;
  VersionInfo version;
  PeImage image;
};

bool load(Linked& l, std::string& error) {
  return readElfObject(testing::readBytes(VK_DEVICE_OBJECT), l.object, error) &&
         parseModuleDef(testing::readText(testing::deviceSource("VkOrb_WriteJumpCode.def")), l.def,
                        error) &&
         parseVersionInfo(testing::readText(testing::deviceSource("version_info.txt")), l.version,
                          error);
}

const PeSection* sectionAt(const PeImage& image, uint32_t rva) {
  for (const PeSection& s : image.sections) {
    if (rva >= s.rva && rva < s.rva + s.virtualSize) return &s;
  }
  return nullptr;
}

uint32_t wordAt(const PeImage& image, uint32_t rva) {
  const PeSection* s = sectionAt(image, rva);
  return s && rva - s->rva + 4 <= s->data.size() ? get32(s->data, rva - s->rva) : 0xFFFFFFFF;
}

class LibraryImage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(load(l, error)) << error;
    ASSERT_TRUE(linkImage(l.object, l.def, &l.version, l.image, error)) << error;
  }
  Linked l;
};

TEST_F(LibraryImage, EveryImportCallReachesItsOrdinalSlot) {
  std::map<std::string, uint16_t> ordinals;
  for (const OrdinalImport& i : l.def.imports) ordinals[i.symbol] = i.ordinal;
  const PeSection& text = l.image.sections.front();
  ASSERT_EQ(text.name, ".text");
  uint32_t textInObject = 0;
  for (size_t i = 0; i < l.object.sections.size(); ++i) {
    if (l.object.sections[i].name == ".text") textInObject = static_cast<uint32_t>(i);
  }
  int calls = 0;
  for (const ElfRelocationSet& set : l.object.relocations) {
    if (set.targetSection != textInObject) continue;
    for (const ElfRelocation& r : set.entries) {
      if (r.type != elf::kArmCall) continue;
      const std::string& name = l.object.symbols[r.symbol].name;
      uint32_t site = text.rva + r.offset;
      uint32_t insn = wordAt(l.image, site);
      int32_t offset = static_cast<int32_t>((insn & 0xFFFFFF) << 8) >> 6;
      uint32_t thunk = site + 8 + offset;
      EXPECT_EQ(wordAt(l.image, thunk), 0xE59FC000u) << name;
      uint32_t slot = wordAt(l.image, thunk + 8) - l.image.imageBase;
      const DataDirectory& iat = l.image.directories[pe::kDirIat];
      EXPECT_TRUE(slot >= iat.rva && slot < iat.rva + iat.size) << name;
      EXPECT_EQ(wordAt(l.image, slot), 0x80000000u | ordinals.at(name)) << name;
      ++calls;
    }
  }
  EXPECT_GE(calls, 10);
}

TEST_F(LibraryImage, EntryAndExportPointAtTheirFunctions) {
  std::map<std::string, uint32_t> offsets;
  for (const ElfSymbol& s : l.object.symbols) offsets[s.name] = s.value;
  uint32_t text = l.image.sections.front().rva;
  EXPECT_EQ(l.image.entryRva, text + offsets.at("DllMain"));
  const DataDirectory& exports = l.image.directories[pe::kDirExport];
  uint32_t functions = wordAt(l.image, exports.rva + 28);
  EXPECT_EQ(wordAt(l.image, functions), text + offsets.at("WriteArea"));
}

TEST_F(LibraryImage, EveryAbsoluteWordIsListedAndPointsIntoTheImage) {
  const DataDirectory& relocs = l.image.directories[pe::kDirBaseReloc];
  const PeSection* section = sectionAt(l.image, relocs.rva);
  ASSERT_NE(section, nullptr);
  const Bytes& b = section->data;
  uint32_t sizeOfImage = l.image.sections.back().rva + l.image.sections.back().virtualSize;
  int words = 0;
  for (uint32_t at = 0; at < relocs.size; at += get32(b, at + 4)) {
    for (uint32_t e = at + 8; e < at + get32(b, at + 4); e += 2) {
      if (get16(b, e) >> 12 == 0) continue;
      uint32_t value = wordAt(l.image, get32(b, at) + (get16(b, e) & 0xFFF));
      EXPECT_GE(value, l.image.imageBase);
      EXPECT_LT(value, l.image.imageBase + sizeOfImage);
      ++words;
    }
  }
  // One per import thunk, plus the library's pointers to its texts.
  EXPECT_GE(words, static_cast<int>(l.def.imports.size()) + 9);
}

TEST_F(LibraryImage, WrittenFileIsAWindowsCeArmDll) {
  Bytes file = writePeImage(l.image);
  uint32_t nt = get32(file, 0x3C);
  EXPECT_EQ(get32(file, nt), 0x00004550u);
  EXPECT_EQ(get16(file, nt + 4), 0x01C0);
  EXPECT_TRUE(get16(file, nt + 22) & 0x2000);  // a DLL
  EXPECT_EQ(get16(file, nt + 24 + 68), 9);     // Windows CE GUI
  EXPECT_EQ(get32(file, nt + 24 + 16), l.image.entryRva);
  for (size_t i = 0; i < l.image.sections.size(); ++i) {
    const PeSection& s = l.image.sections[i];
    uint32_t header = nt + 24 + pe::kOptionalHeaderSize + 40 * static_cast<uint32_t>(i);
    uint32_t raw = get32(file, header + 20);
    EXPECT_EQ(raw % pe::kFileAlignment, 0u) << s.name;
    ASSERT_LE(raw + s.data.size(), file.size()) << s.name;
    EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), file.begin() + raw)) << s.name;
  }
}

TEST(ImageBuild, ReportsWhatCannotBeResolved) {
  struct Case {
    const char* what;
    void (*change)(ModuleDef&);
    const char* message;
  };
  const Case cases[] = {
      {"an import left out", [](ModuleDef& d) { d.imports.pop_back(); },
       "undefined symbol GetLastError"},
      {"an unknown export", [](ModuleDef& d) { d.exports.push_back("Missing"); },
       "no definition of Missing"},
      {"an unknown entry", [](ModuleDef& d) { d.entry = "DllEntry"; }, "no definition of DllEntry"},
      {"an import as entry", [](ModuleDef& d) { d.entry = "Sleep"; }, "no definition of Sleep"},
  };
  for (const Case& c : cases) {
    Linked l;
    std::string error;
    ASSERT_TRUE(load(l, error)) << error;
    c.change(l.def);
    EXPECT_FALSE(linkImage(l.object, l.def, nullptr, l.image, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace celink
