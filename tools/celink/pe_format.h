// The parts of the PE/COFF image format that the linker writes, declared from
// the format's documentation. Offsets are relative to the start of the
// structure they belong to.
#pragma once

#include <cstdint>

namespace celink::pe {

constexpr uint16_t kMachineArm = 0x01C0;
constexpr uint16_t kSubsystemWindowsCeGui = 9;
constexpr uint32_t kDefaultImageBase = 0x10000000;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;

// DOS header: only the signature and the offset of the PE header are used.
constexpr uint32_t kDosHeaderSize = 0x40;
constexpr uint32_t kDosOffNewHeader = 0x3C;
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"

// COFF file header (20 bytes), after the signature.
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint16_t kCharExecutable = 0x0002;
constexpr uint16_t kCharLineNumsStripped = 0x0004;
constexpr uint16_t kCharLocalSymsStripped = 0x0008;
constexpr uint16_t kChar32BitMachine = 0x0100;
constexpr uint16_t kCharDebugStripped = 0x0200;
constexpr uint16_t kCharDll = 0x2000;

// PE32 optional header (96 bytes plus 16 data directories of 8 bytes).
constexpr uint16_t kOptionalMagicPe32 = 0x010B;
constexpr uint32_t kDirectoryCount = 16;
constexpr uint32_t kOptionalHeaderSize = 96 + 8 * kDirectoryCount;
constexpr uint32_t kDirExport = 0;
constexpr uint32_t kDirImport = 1;
constexpr uint32_t kDirResource = 2;
constexpr uint32_t kDirBaseReloc = 5;
constexpr uint32_t kDirIat = 12;

// Section header (40 bytes).
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kScnCode = 0x00000020;
constexpr uint32_t kScnInitializedData = 0x00000040;
constexpr uint32_t kScnUninitializedData = 0x00000080;
constexpr uint32_t kScnDiscardable = 0x02000000;
constexpr uint32_t kScnExecute = 0x20000000;
constexpr uint32_t kScnRead = 0x40000000;
constexpr uint32_t kScnWrite = 0x80000000;

// Import directory entry (20 bytes) and lookup entries.
constexpr uint32_t kImportDescriptorSize = 20;
constexpr uint32_t kImportByOrdinal = 0x80000000;

// Export directory (40 bytes).
constexpr uint32_t kExportDirectorySize = 40;

// Base relocation blocks: 4 KB pages, 16-bit entries of type and page offset.
constexpr uint32_t kRelocPageSize = 0x1000;
constexpr uint16_t kRelBasedHighLow = 3;
constexpr uint16_t kRelBasedAbsolute = 0;

// Resource directory (16 bytes) with entries of 8 bytes; data entries of 16.
constexpr uint32_t kResourceDirectorySize = 16;
constexpr uint32_t kResourceEntrySize = 8;
constexpr uint32_t kResourceDataEntrySize = 16;
constexpr uint32_t kResourceSubdirectoryFlag = 0x80000000;
constexpr uint16_t kResourceTypeVersion = 16;

}  // namespace celink::pe
