/*
 * Parses an ELF32 little-endian ARM relocatable object into an ElfObject. readElfObject runs fixed
 * steps and stops at the first failure: check the header, read and bounds-check the section table,
 * copy every section, read the first symbol table, then read the REL relocation sets. Symbols must
 * come before relocations, because each relocation's symbol index is checked against the symbols
 * already read.
 */
#include "elf_object.h"

#include <cstring>

#include "elf_format.h"

namespace celink {
namespace {

bool inBounds(const Bytes& bytes, uint64_t offset, uint64_t size) {
  // Compares against the remaining length instead of adding, so offset + size cannot overflow.
  // Offset is checked first so the subtraction cannot wrap. With 100 bytes, offset 90 and size 20,
  // 20 > 10 puts it out of bounds.
  return offset <= bytes.size() && size <= bytes.size() - offset;
}

std::string stringAt(const Bytes& bytes, const elf::SectionHeader& table, uint32_t index) {
  std::string s;
  // Stops at the NUL, the table's end or the file's end. An unterminated name is cut short, and an
  // index past the table gives an empty string.
  for (uint64_t at = uint64_t{table.offset} + index;
       at < uint64_t{table.offset} + table.size && at < bytes.size() && bytes[at] != 0; ++at) {
    s.push_back(static_cast<char>(bytes[at]));
  }
  return s;
}

elf::SectionHeader sectionHeaderAt(const Bytes& bytes, uint32_t at) {
  elf::SectionHeader h;
  // The ten words are read in file order at 4-byte steps; readSectionHeaders has bounds-checked
  // the whole table first.
  uint32_t* fields[] = {&h.name, &h.type, &h.flags, &h.addr,      &h.offset,
                        &h.size, &h.link, &h.info,  &h.addralign, &h.entsize};
  for (uint32_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
    *fields[i] = get32(bytes, at + 4 * i);
  }
  return h;
}

bool checkHeader(const Bytes& bytes, std::string& error) {
  // A full header must be present before any field below is read.
  if (bytes.size() < elf::kHeaderSize || std::memcmp(bytes.data(), elf::kMagic, 4) != 0) {
    error = "not an ELF file";
    return false;
  }
  if (bytes[elf::kIdentClass] != elf::kClass32 || bytes[elf::kIdentData] != elf::kDataLittle) {
    error = "not a 32-bit little-endian ELF file";
    return false;
  }
  if (get16(bytes, elf::kOffType) != elf::kTypeRelocatable) {
    error = "not a relocatable object";
    return false;
  }
  if (get16(bytes, elf::kOffMachine) != elf::kMachineArm) {
    error = "not an ARM object";
    return false;
  }
  return true;
}

bool readSectionHeaders(const Bytes& bytes, std::vector<elf::SectionHeader>& headers,
                        std::string& error) {
  uint32_t tableOffset = get32(bytes, elf::kOffSectionTable);
  uint16_t entrySize = get16(bytes, elf::kOffSectionEntrySize);
  uint16_t count = get16(bytes, elf::kOffSectionCount);
  // Only the 40-byte layout that sectionHeaderAt reads is accepted, and the table size is computed
  // in 64 bits.
  if (entrySize != elf::kSectionHeaderSize ||
      !inBounds(bytes, tableOffset, uint64_t{count} * entrySize)) {
    error = "section table out of bounds";
    return false;
  }
  for (uint16_t i = 0; i < count; ++i) {
    elf::SectionHeader h = sectionHeaderAt(bytes, tableOffset + i * entrySize);
    // Null and NOBITS sections have no file contents, so they are exempt from this check.
    if (h.type != elf::kSectionNobits && h.type != elf::kSectionNull &&
        !inBounds(bytes, h.offset, h.size)) {
      error = "section contents out of bounds";
      return false;
    }
    headers.push_back(h);
  }
  // This also fails when the table is empty, so readSections can always index the name table.
  if (get16(bytes, elf::kOffSectionNameIndex) >= headers.size()) {
    error = "bad section name table index";
    return false;
  }
  return true;
}

void readSections(const Bytes& bytes, const std::vector<elf::SectionHeader>& headers,
                  ElfObject& out) {
  const elf::SectionHeader& names = headers[get16(bytes, elf::kOffSectionNameIndex)];
  for (const elf::SectionHeader& h : headers) {
    ElfSection s;
    s.name = stringAt(bytes, names, h.name);
    s.type = h.type;
    s.flags = h.flags;
    s.size = h.size;
    // Alignment 0 becomes 1 so the linker's alignUp never divides by zero.
    s.alignment = h.addralign == 0 ? 1 : h.addralign;
    if (h.type != elf::kSectionNobits && h.type != elf::kSectionNull) {
      s.data.assign(bytes.begin() + h.offset, bytes.begin() + h.offset + h.size);
    }
    out.sections.push_back(std::move(s));
  }
}

bool readSymbols(const Bytes& bytes, const std::vector<elf::SectionHeader>& headers, ElfObject& out,
                 std::string& error) {
  for (const elf::SectionHeader& h : headers) {
    if (h.type != elf::kSectionSymtab) continue;
    if (h.link >= headers.size()) {
      error = "bad symbol name table index";
      return false;
    }
    // Only whole 16-byte entries are read, and the size word at +8 and the byte at +13 are
    // skipped. Only the first symbol table is used.
    for (uint32_t at = h.offset; at + elf::kSymbolSize <= h.offset + h.size;
         at += elf::kSymbolSize) {
      ElfSymbol sym;
      sym.name = stringAt(bytes, headers[h.link], get32(bytes, at));
      sym.value = get32(bytes, at + 4);
      // The byte at +12 holds the binding in its high nibble and the type in its low nibble.
      sym.binding = bytes[at + 12] >> 4;
      sym.type = bytes[at + 12] & 0xF;
      sym.section = get16(bytes, at + 14);
      out.symbols.push_back(sym);
    }
    return true;
  }
  error = "no symbol table";
  return false;
}

bool readRelocations(const Bytes& bytes, const std::vector<elf::SectionHeader>& headers,
                     ElfObject& out, std::string& error) {
  for (const elf::SectionHeader& h : headers) {
    // Any RELA section rejects the whole object.
    if (h.type == elf::kSectionRela) {
      error = "relocations with explicit addends are not supported";
      return false;
    }
    if (h.type != elf::kSectionRel) continue;
    if (h.info >= headers.size()) {
      error = "relocation section names no target";
      return false;
    }
    ElfRelocationSet set;
    set.targetSection = h.info;
    for (uint32_t at = h.offset; at + elf::kRelSize <= h.offset + h.size; at += elf::kRelSize) {
      ElfRelocation r;
      r.offset = get32(bytes, at);
      uint32_t info = get32(bytes, at + 4);
      // The low byte is the type and the upper 24 bits are the symbol index; info 0x00000502 is
      // type 2 (kArmAbs32) for symbol 5.
      r.type = info & 0xFF;
      r.symbol = info >> 8;
      if (r.symbol >= out.symbols.size()) {
        error = "relocation names an unknown symbol";
        return false;
      }
      set.entries.push_back(r);
    }
    out.relocations.push_back(std::move(set));
  }
  return true;
}

}  // namespace

bool readElfObject(const Bytes& bytes, ElfObject& out, std::string& error) {
  out = ElfObject{};
  std::vector<elf::SectionHeader> headers;
  // readSections cannot fail, so the comma expression yields true and keeps the chain going. out
  // was cleared first, but on failure it may hold what was read so far.
  return checkHeader(bytes, error) && readSectionHeaders(bytes, headers, error) &&
         (readSections(bytes, headers, out), true) && readSymbols(bytes, headers, out, error) &&
         readRelocations(bytes, headers, out, error);
}

}  // namespace celink
