/*
 * Links one ELF object into a PeImage according to a module definition. Linker::run places
 * allocated sections into four output parts by kind, reserves import thunks at the end of .text,
 * and gives the parts RVAs. It then applies relocations, resolves the entry point, and appends
 * .idata, .edata, .rsrc and .reloc, each at nextRva. Relocations need the parts' RVAs, and .reloc
 * comes last because relocations and thunks both add fixups.
 */
#include "linker.h"

#include "arm_relocs.h"
#include "base_relocs.h"
#include "elf_format.h"
#include "export_table.h"
#include "import_table.h"
#include "resource_section.h"

namespace celink {
namespace {

constexpr uint16_t kVersionResourceId = 1;

// Where the object's allocated sections go, by their kind.
struct OutputKind {
  const char* name;
  uint32_t characteristics;
  bool (*accepts)(const ElfSection&);
};

bool isCode(const ElfSection& s) {
  return s.flags & elf::kFlagExec;
}
bool isReadOnly(const ElfSection& s) {
  return s.type == elf::kSectionProgbits && !(s.flags & (elf::kFlagWrite | elf::kFlagExec));
}
bool isData(const ElfSection& s) {
  return s.type == elf::kSectionProgbits && (s.flags & elf::kFlagWrite) && !isCode(s);
}
bool isZeroed(const ElfSection& s) {
  return s.type == elf::kSectionNobits;
}

// A section goes to the first kind whose test accepts it.
constexpr OutputKind kKinds[] = {
    {".text", pe::kScnCode | pe::kScnExecute | pe::kScnRead, isCode},
    {".rdata", pe::kScnInitializedData | pe::kScnRead, isReadOnly},
    {".data", pe::kScnInitializedData | pe::kScnRead | pe::kScnWrite, isData},
    {".bss", pe::kScnUninitializedData | pe::kScnRead | pe::kScnWrite, isZeroed},
};
constexpr size_t kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);
constexpr size_t kTextKind = 0;

struct Placement {
  size_t kind = kKindCount;  // kKindCount: not placed
  uint32_t offset = 0;
};

struct Linker {
  const ElfObject& object;
  const ModuleDef& def;
  std::string& error;
  PeImage& image;
  // Indexed like object.sections, giving each section's part and its offset in that part.
  std::vector<Placement> placements;
  std::array<PeSection, kKindCount> parts{};
  uint32_t thunkOffset = 0;
  // The RVAs of words that hold absolute addresses, used for .reloc.
  std::vector<uint32_t> fixups;
  uint32_t nextRva = pe::kSectionAlignment;

  bool fail(const std::string& what) {
    error = what;
    return false;
  }

  bool place() {
    placements.resize(object.sections.size());
    for (size_t i = 0; i < object.sections.size(); ++i) {
      const ElfSection& s = object.sections[i];
      // Non-allocated and empty sections stay unplaced, and their relocations are skipped later.
      if (!(s.flags & elf::kFlagAlloc) || s.size == 0) continue;
      size_t k = 0;
      while (k < kKindCount && !kKinds[k].accepts(s)) ++k;
      if (k == kKindCount) return fail("section " + s.name + " cannot be placed");
      PeSection& part = parts[k];
      // With the part at size 6, a 10-byte section aligned to 4 is placed at 8, and the part grows
      // to 18.
      part.virtualSize = alignUp(part.virtualSize, s.alignment);
      placements[i] = {k, part.virtualSize};
      part.virtualSize += s.size;
      if (!isZeroed(s)) {
        // Zero-fills up to the offset to cover alignment gaps; zeroed sections only grow
        // virtualSize.
        part.data.resize(placements[i].offset, 0);
        part.data.insert(part.data.end(), s.data.begin(), s.data.end());
      }
    }
    PeSection& text = parts[kTextKind];
    // Thunks start at the next 4-byte boundary after the code, one kThunkSize slot per import.
    // They stay zero until buildImports writes them.
    thunkOffset = alignUp(text.virtualSize, 4);
    text.virtualSize = thunkOffset + kThunkSize * static_cast<uint32_t>(def.imports.size());
    text.data.resize(text.virtualSize, 0);
    return true;
  }

  void addSection(PeSection section) {
    section.rva = nextRva;
    // Each section starts at a section-alignment boundary after the one before it.
    nextRva = alignUp(nextRva + section.virtualSize, pe::kSectionAlignment);
    image.sections.push_back(std::move(section));
  }

  void assignRvas() {
    for (size_t k = 0; k < kKindCount; ++k) {
      parts[k].name = kKinds[k].name;
      parts[k].characteristics = kKinds[k].characteristics;
      parts[k].rva = nextRva;
      // An empty part still gets an RVA but does not advance nextRva, and run leaves it out of the
      // image.
      if (parts[k].virtualSize == 0) continue;
      nextRva = alignUp(nextRva + parts[k].virtualSize, pe::kSectionAlignment);
    }
  }

  uint32_t importThunkRva(size_t import) const {
    // With text at 0x1000 and thunks at offset 0x40, import 2 is at 0x1058.
    return parts[kTextKind].rva + thunkOffset + kThunkSize * static_cast<uint32_t>(import);
  }

  bool symbolTarget(const ElfSymbol& sym, RelocationTarget& target) {
    // Undefined symbols resolve only to imports with the same symbol name, giving that import's
    // thunk, which is ARM code.
    if (sym.section == elf::kSectionUndefined) {
      for (size_t i = 0; i < def.imports.size(); ++i) {
        if (def.imports[i].symbol == sym.name) {
          target = {importThunkRva(i), false};
          return true;
        }
      }
      return fail("undefined symbol " + sym.name);
    }
    if (sym.section >= placements.size() || placements[sym.section].kind == kKindCount) {
      return fail("symbol " + sym.name + " is not in a placed section");
    }
    const Placement& p = placements[sym.section];
    // A function with its low bit set is Thumb, and that bit is cleared from the address: value
    // 0x21 gives offset 0x20.
    bool thumb = sym.type == elf::kTypeFunc && (sym.value & 1);
    target = {parts[p.kind].rva + p.offset + (sym.value & ~uint32_t{thumb}), thumb};
    return true;
  }

  bool relocate() {
    for (const ElfRelocationSet& set : object.relocations) {
      if (set.targetSection >= placements.size()) continue;
      const Placement& p = placements[set.targetSection];
      if (p.kind == kKindCount) continue;  // relocations of dropped sections
      for (const ElfRelocation& r : set.entries) {
        // When no symbol is named, target keeps RVA 0 and ARM state.
        RelocationTarget target;  // symbol 0: relocations that name no symbol
        if (r.symbol != 0 && !symbolTarget(object.symbols[r.symbol], target)) return false;
        RelocationSite site{&parts[p.kind].data, p.offset + r.offset,
                            parts[p.kind].rva + p.offset + r.offset};
        if (!applyArmRelocation(r.type, site, target, image.imageBase, fixups, error)) {
          // error already holds the handler's message, and the section name is added to it.
          return fail(error + " in " + object.sections[set.targetSection].name);
        }
      }
    }
    return true;
  }

  bool findGlobal(const std::string& name, uint32_t& rva) {
    for (const ElfSymbol& sym : object.symbols) {
      if (sym.name != name || sym.binding == elf::kBindLocal) continue;
      // The first non-local symbol with the name decides; if it is undefined, the search ends
      // without a definition.
      if (sym.section == elf::kSectionUndefined) break;
      RelocationTarget target;
      if (!symbolTarget(sym, target)) return false;
      // The entry point and the exports looked up here must be ARM code.
      if (target.thumb) return fail(name + " is Thumb code");
      rva = target.rva;
      return true;
    }
    return fail("no definition of " + name);
  }

  // The import section follows the object's sections; the thunks in .text
  // point at its address slots.
  ImportSection buildImports() {
    ImportSection s = buildImportSection(def.imports, nextRva);
    for (size_t i = 0; i < def.imports.size(); ++i) {
      uint32_t thunk = thunkOffset + kThunkSize * static_cast<uint32_t>(i);
      // The slot's absolute address sits in the thunk's third word, so it is listed as a fixup for
      // the loader to adjust.
      writeThunk(parts[kTextKind].data, thunk, image.imageBase + nextRva + s.slotOffsets[i]);
      fixups.push_back(parts[kTextKind].rva + thunk + kThunkSlotOffset);
    }
    return s;
  }

  void addImports(const ImportSection& s) {
    if (s.bytes.empty()) return;
    // The import directory covers only the descriptors, and the IAT entry covers the address
    // tables.
    image.directories[pe::kDirImport] = {nextRva, s.directorySize};
    image.directories[pe::kDirIat] = {nextRva + s.addressTableOffset, s.addressTableSize};
    addSection({".idata", 0, static_cast<uint32_t>(s.bytes.size()),
                pe::kScnInitializedData | pe::kScnRead | pe::kScnWrite, s.bytes});
  }

  bool addExports() {
    std::vector<Export> exports;
    for (const std::string& name : def.exports) {
      uint32_t rva = 0;
      // Any export that does not resolve fails the link.
      if (!findGlobal(name, rva)) return false;
      exports.push_back({name, rva});
    }
    if (exports.empty()) return true;
    Bytes bytes = buildExportSection(def.library, exports, nextRva);
    image.directories[pe::kDirExport] = {nextRva, static_cast<uint32_t>(bytes.size())};
    addSection({".edata", 0, static_cast<uint32_t>(bytes.size()),
                pe::kScnInitializedData | pe::kScnRead, bytes});
    return true;
  }

  void addResources(const VersionInfo* version) {
    if (version == nullptr) return;
    Resource r{pe::kResourceTypeVersion, kVersionResourceId, version->language,
               buildVersionResource(*version)};
    Bytes bytes = buildResourceSection({r}, nextRva);
    image.directories[pe::kDirResource] = {nextRva, static_cast<uint32_t>(bytes.size())};
    addSection({".rsrc", 0, static_cast<uint32_t>(bytes.size()),
                pe::kScnInitializedData | pe::kScnRead, bytes});
  }

  void addRelocations() {
    // Runs last so the fixups from relocate and buildImports are all in; no fixups means no .reloc
    // section.
    Bytes bytes = buildBaseRelocations(fixups);
    if (bytes.empty()) return;
    image.directories[pe::kDirBaseReloc] = {nextRva, static_cast<uint32_t>(bytes.size())};
    addSection({".reloc", 0, static_cast<uint32_t>(bytes.size()),
                pe::kScnInitializedData | pe::kScnRead | pe::kScnDiscardable, bytes});
  }

  bool run(const VersionInfo* version) {
    // Zero in the definition keeps the image's default base. This is set first because absolute
    // relocations add the base.
    if (def.imageBase) image.imageBase = def.imageBase;
    if (!place()) return false;
    assignRvas();
    if (!relocate() || !findGlobal(def.entry, image.entryRva)) return false;
    ImportSection imports = buildImports();
    for (PeSection& part : parts) {
      // Parts already have their RVAs from assignRvas, so they bypass addSection, and empty ones
      // are left out.
      if (part.virtualSize) image.sections.push_back(part);
    }
    addImports(imports);
    if (!addExports()) return false;
    addResources(version);
    addRelocations();
    return true;
  }
};

}  // namespace

bool linkImage(const ElfObject& object, const ModuleDef& def, const VersionInfo* version,
               PeImage& out, std::string& error) {
  out = PeImage{};
  // Fields are given in declaration order, and nextRva starts one section alignment into the
  // image.
  Linker linker{object, def, error, out, {}, {}, 0, {}, pe::kSectionAlignment};
  return linker.run(version);
}

}  // namespace celink
