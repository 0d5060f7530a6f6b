#include "elf_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "elf_format.h"
#include "test_files.h"

namespace celink {
namespace {

Bytes libraryObject() {
  return testing::readBytes(VK_DEVICE_OBJECT);
}

const ElfSymbol* symbolNamed(const ElfObject& o, const std::string& name) {
  auto it = std::find_if(o.symbols.begin(), o.symbols.end(),
                         [&](const ElfSymbol& s) { return s.name == name; });
  return it == o.symbols.end() ? nullptr : &*it;
}

TEST(ElfObject, ReadsTheLibraryObject) {
  ElfObject o;
  std::string error;
  ASSERT_TRUE(readElfObject(libraryObject(), o, error)) << error;

  const ElfSymbol* writeArea = symbolNamed(o, "WriteArea");
  ASSERT_NE(writeArea, nullptr);
  ASSERT_LT(writeArea->section, o.sections.size());
  EXPECT_EQ(o.sections[writeArea->section].name, ".text");
  EXPECT_EQ(writeArea->type, elf::kTypeFunc);
  EXPECT_NE(writeArea->binding, elf::kBindLocal);
  const ElfSection& text = o.sections[writeArea->section];
  EXPECT_EQ(text.data.size(), text.size);
  EXPECT_TRUE(text.flags & elf::kFlagExec);

  for (const char* import :
       {"KernelIoControl", "Sleep", "OutputDebugStringW", "wsprintfW", "GetLastError"}) {
    const ElfSymbol* s = symbolNamed(o, import);
    ASSERT_NE(s, nullptr) << import;
    EXPECT_EQ(s->section, elf::kSectionUndefined) << import;
  }

  // ARM state only: the assembler marks Thumb code with "$t" symbols.
  for (const ElfSymbol& s : o.symbols) EXPECT_NE(s.name.rfind("$t", 0), 0u) << s.name;

  // Every call to an import is an ARM branch-with-link relocation in .text.
  size_t calls = 0;
  for (const ElfRelocationSet& set : o.relocations) {
    ASSERT_LT(set.targetSection, o.sections.size());
    for (const ElfRelocation& r : set.entries) {
      EXPECT_LT(r.offset, o.sections[set.targetSection].size);
      if (r.type == elf::kArmCall && o.symbols[r.symbol].name == "KernelIoControl") ++calls;
    }
  }
  EXPECT_EQ(calls, 3u);  // two jump-area requests and the reboot
}

TEST(ElfObject, RejectsDamagedOrForeignFiles) {
  const Bytes good = libraryObject();
  ASSERT_GT(good.size(), 64u);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"bad magic", [](Bytes& b) { b[1] = 'X'; }},
      {"64-bit class", [](Bytes& b) { b[4] = 2; }},
      {"big-endian", [](Bytes& b) { b[5] = 2; }},
      {"executable, not relocatable", [](Bytes& b) { put16(b, 16, 2); }},
      {"x86 machine", [](Bytes& b) { put16(b, 18, 3); }},
      {"section table beyond the end", [](Bytes& b) { put32(b, 32, 0xFFFFFF00u); }},
      {"file cut short", [](Bytes& b) { b.resize(b.size() / 2); }},
      {"odd section entry size", [](Bytes& b) { put16(b, 46, 32); }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    ElfObject o;
    std::string error;
    EXPECT_FALSE(readElfObject(bad, o, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
}  // namespace celink
