/*
 * Serializes a linked PeImage into the bytes of a PE32 file. writePeImage zero-fills a header
 * region sized by headersSize, writes the MZ signature, the offset of the PE header, the COFF file
 * header and the optional header, then for each section in order writes its header into the table
 * and appends its data at the next file-aligned offset. measure derives the optional header's size
 * totals, code and data bases and image size from the sections, taking the image size from the
 * last one, so sections are expected in ascending RVA order.
 */
#include "pe_writer.h"

namespace celink {
namespace {

// The PE signature follows the 64-byte DOS header directly; no DOS stub program is written.
constexpr uint32_t kNtHeaderOffset = pe::kDosHeaderSize;
constexpr uint16_t kMajorLinkerVersion = 1;
constexpr uint16_t kMajorOsVersion = 4;  // Windows CE 4.0 and later
constexpr uint32_t kStackReserve = 0x10000;
constexpr uint32_t kStackCommit = 0x1000;
constexpr uint32_t kHeapReserve = 0x100000;
constexpr uint32_t kHeapCommit = 0x1000;
constexpr uint16_t kDllCharacteristics = pe::kCharExecutable | pe::kCharLineNumsStripped |
                                         pe::kCharLocalSymsStripped | pe::kChar32BitMachine |
                                         pe::kCharDebugStripped | pe::kCharDll;

// With three sections: 64 + 4 + 20 + 224 + 3 × 40 = 432 bytes, rounded up to 0x200.
uint32_t headersSize(size_t sectionCount) {
  return alignUp(kNtHeaderOffset + 4 + pe::kFileHeaderSize + pe::kOptionalHeaderSize +
                     static_cast<uint32_t>(sectionCount) * pe::kSectionHeaderSize,
                 pe::kFileAlignment);
}

struct Sizes {
  uint32_t code = 0, initialized = 0, uninitialized = 0, baseOfCode = 0, baseOfData = 0;
  uint32_t image = 0;
};

Sizes measure(const PeImage& image) {
  Sizes s;
  for (const PeSection& sec : image.sections) {
    // A virtualSize of 0x1234 counts as 0x1400 in the totals.
    uint32_t size = alignUp(sec.virtualSize, pe::kFileAlignment);
    if (sec.characteristics & pe::kScnCode) {
      s.code += size;
      if (!s.baseOfCode) s.baseOfCode = sec.rva;
    } else {
      (sec.characteristics & pe::kScnUninitializedData ? s.uninitialized : s.initialized) += size;
      if (!s.baseOfData) s.baseOfData = sec.rva;
    }
    // Overwritten for each section: a last section at 0x3000 with virtualSize 0x234 gives 0x4000.
    s.image = alignUp(sec.rva + sec.virtualSize, pe::kSectionAlignment);
  }
  return s;
}

void writeFileHeader(Bytes& b, uint32_t at, const PeImage& image) {
  // The header buffer is zero-filled, so fields not written here, such as the time stamp and
  // symbol table pointer, stay zero.
  put32(b, at, pe::kPeSignature);
  at += 4;
  put16(b, at, pe::kMachineArm);
  put16(b, at + 2, static_cast<uint16_t>(image.sections.size()));
  put16(b, at + 16, static_cast<uint16_t>(pe::kOptionalHeaderSize));
  put16(b, at + 18, kDllCharacteristics);
}

void writeOptionalHeader(Bytes& b, uint32_t at, const PeImage& image) {
  Sizes s = measure(image);
  put16(b, at, pe::kOptionalMagicPe32);
  b[at + 2] = kMajorLinkerVersion;
  put32(b, at + 4, s.code);
  put32(b, at + 8, s.initialized);
  put32(b, at + 12, s.uninitialized);
  put32(b, at + 16, image.entryRva);
  put32(b, at + 20, s.baseOfCode);
  put32(b, at + 24, s.baseOfData);
  put32(b, at + 28, image.imageBase);
  put32(b, at + 32, pe::kSectionAlignment);
  put32(b, at + 36, pe::kFileAlignment);
  put16(b, at + 40, kMajorOsVersion);
  put16(b, at + 48, kMajorOsVersion);  // subsystem version
  put32(b, at + 56, s.image);
  put32(b, at + 60, headersSize(image.sections.size()));
  put16(b, at + 68, pe::kSubsystemWindowsCeGui);
  put32(b, at + 72, kStackReserve);
  put32(b, at + 76, kStackCommit);
  put32(b, at + 80, kHeapReserve);
  put32(b, at + 84, kHeapCommit);
  put32(b, at + 92, pe::kDirectoryCount);
  for (uint32_t i = 0; i < pe::kDirectoryCount; ++i) {
    put32(b, at + 96 + 8 * i, image.directories[i].rva);
    put32(b, at + 100 + 8 * i, image.directories[i].size);
  }
}

void writeSectionHeader(Bytes& b, uint32_t at, const PeSection& sec, uint32_t fileOffset) {
  for (size_t i = 0; i < sec.name.size() && i < 8; ++i) b[at + i] = sec.name[i];
  // Raw size comes from the file data, not the virtual size, so a section with empty data gets raw
  // size 0 and no file offset.
  uint32_t rawSize = alignUp(static_cast<uint32_t>(sec.data.size()), pe::kFileAlignment);
  put32(b, at + 8, sec.virtualSize);
  put32(b, at + 12, sec.rva);
  put32(b, at + 16, rawSize);
  put32(b, at + 20, rawSize ? fileOffset : 0);
  put32(b, at + 36, sec.characteristics);
}

}  // namespace

Bytes writePeImage(const PeImage& image) {
  Bytes b(headersSize(image.sections.size()), 0);
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, pe::kDosOffNewHeader, kNtHeaderOffset);
  writeFileHeader(b, kNtHeaderOffset, image);
  uint32_t optional = kNtHeaderOffset + 4 + pe::kFileHeaderSize;
  writeOptionalHeader(b, optional, image);

  uint32_t table = optional + pe::kOptionalHeaderSize;
  for (const PeSection& sec : image.sections) {
    // The current buffer size is the data's file offset; it stays file-aligned because the header
    // region and each section's data are padded to kFileAlignment.
    writeSectionHeader(b, table, sec, static_cast<uint32_t>(b.size()));
    table += pe::kSectionHeaderSize;
    b.insert(b.end(), sec.data.begin(), sec.data.end());
    padTo(b, pe::kFileAlignment);
  }
  return b;
}

}  // namespace celink
