// The parts of the ELF32 relocatable-object format that the linker reads,
// declared from the format's documentation (generic ABI and the ARM ELF
// supplement). Fields are read one by one, little-endian, at these offsets.
#pragma once

#include <cstdint>

namespace celink::elf {

constexpr uint8_t kMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kDataLittle = 1;
constexpr uint16_t kTypeRelocatable = 1;
constexpr uint16_t kMachineArm = 40;

// File header (52 bytes).
constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kIdentClass = 4;
constexpr uint32_t kIdentData = 5;
constexpr uint32_t kOffType = 16;
constexpr uint32_t kOffMachine = 18;
constexpr uint32_t kOffSectionTable = 32;
constexpr uint32_t kOffSectionEntrySize = 46;
constexpr uint32_t kOffSectionCount = 48;
constexpr uint32_t kOffSectionNameIndex = 50;

// Section header (40 bytes).
constexpr uint32_t kSectionHeaderSize = 40;
struct SectionHeader {
  uint32_t name;
  uint32_t type;
  uint32_t flags;
  uint32_t addr;
  uint32_t offset;
  uint32_t size;
  uint32_t link;
  uint32_t info;
  uint32_t addralign;
  uint32_t entsize;
};

constexpr uint32_t kSectionNull = 0;
constexpr uint32_t kSectionProgbits = 1;
constexpr uint32_t kSectionSymtab = 2;
constexpr uint32_t kSectionStrtab = 3;
constexpr uint32_t kSectionRela = 4;
constexpr uint32_t kSectionNobits = 8;
constexpr uint32_t kSectionRel = 9;
constexpr uint32_t kSectionInitArray = 14;

constexpr uint32_t kFlagWrite = 0x1;
constexpr uint32_t kFlagAlloc = 0x2;
constexpr uint32_t kFlagExec = 0x4;

// Symbol (16 bytes).
constexpr uint32_t kSymbolSize = 16;
constexpr uint16_t kSectionUndefined = 0;
constexpr uint16_t kSectionAbsolute = 0xFFF1;
constexpr uint16_t kSectionCommon = 0xFFF2;
constexpr uint8_t kBindLocal = 0;
constexpr uint8_t kTypeSection = 3;
constexpr uint8_t kTypeFunc = 2;

// Relocation without addend (8 bytes): the addend sits in the patched field.
constexpr uint32_t kRelSize = 8;

// ARM relocation types met in objects of ARM-state code.
constexpr uint32_t kArmNone = 0;
constexpr uint32_t kArmPc24 = 1;
constexpr uint32_t kArmAbs32 = 2;
constexpr uint32_t kArmRel32 = 3;
constexpr uint32_t kArmCall = 28;
constexpr uint32_t kArmJump24 = 29;
constexpr uint32_t kArmV4bx = 40;

}  // namespace celink::elf
