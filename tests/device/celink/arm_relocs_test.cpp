#include "arm_relocs.h"

#include <gtest/gtest.h>

#include "elf_format.h"

namespace celink {
namespace {

constexpr uint32_t kBase = 0x10000000;
constexpr uint32_t kSiteRva = 0x1100;
constexpr uint32_t kBl = 0xEB000000;  // BL, condition always

struct Case {
  const char* what;
  uint32_t type;
  uint32_t field;  // before
  uint32_t targetRva;
  bool thumb;
  bool ok;
  uint32_t expected;  // after
  bool fixup;
};

// BL whose offset field holds -2 words, the assembler's "-8" addend for PC.
constexpr uint32_t kBlPlaceholder = 0xEBFFFFFE;

const Case kCases[] = {
    {"absolute with addend", elf::kArmAbs32, 0x10, 0x2000, false, true, kBase + 0x2010, true},
    {"relative", elf::kArmRel32, 0x4, 0x2000, false, true, 0x2000 + 0x4 - kSiteRva, false},
    {"call forward", elf::kArmCall, kBlPlaceholder, 0x1200, false, true,
     kBl | ((0x1200 - 8 - kSiteRva) >> 2), false},
    {"call backward", elf::kArmCall, kBlPlaceholder, 0x1000, false, true,
     kBl | (((0x1000 - 8 - kSiteRva) >> 2) & 0xFFFFFF), false},
    {"jump keeps its condition", elf::kArmJump24, 0x0AFFFFFE, 0x1200, false, true,
     0x0A000000 | ((0x1200 - 8 - kSiteRva) >> 2), false},
    {"legacy branch", elf::kArmPc24, kBlPlaceholder, 0x1108, false, true, kBl, false},
    {"bx marker leaves the word", elf::kArmV4bx, 0xE12FFF1E, 0, false, true, 0xE12FFF1E, false},
    {"call out of reach", elf::kArmCall, kBlPlaceholder, kSiteRva + (1u << 25) + 8, false, false,
     kBlPlaceholder, false},
    {"call into Thumb code", elf::kArmCall, kBlPlaceholder, 0x1200, true, false, kBlPlaceholder,
     false},
    {"unknown type", 10 /* R_ARM_THM_CALL */, kBlPlaceholder, 0x1200, false, false, kBlPlaceholder,
     false},
};

TEST(ArmRelocation, PatchesFieldsAndReportsAbsoluteOnes) {
  for (const Case& c : kCases) {
    Bytes section(0x200, 0);
    constexpr uint32_t kOffset = 0x100;
    put32(section, kOffset, c.field);
    std::vector<uint32_t> fixups;
    std::string error;
    bool ok = applyArmRelocation(c.type, {&section, kOffset, kSiteRva}, {c.targetRva, c.thumb},
                                 kBase, fixups, error);
    EXPECT_EQ(ok, c.ok) << c.what << ": " << error;
    EXPECT_EQ(get32(section, kOffset), c.expected) << c.what;
    EXPECT_EQ(fixups, c.fixup ? std::vector<uint32_t>{kSiteRva} : std::vector<uint32_t>{})
        << c.what;
  }
}

TEST(ArmRelocation, RefusesSitesOutsideTheSection) {
  Bytes section(8, 0);
  std::vector<uint32_t> fixups;
  std::string error;
  for (uint32_t offset : {6u, 8u, 2u}) {
    EXPECT_FALSE(
        applyArmRelocation(elf::kArmAbs32, {&section, offset, 0}, {0, false}, kBase, fixups, error))
        << offset;
  }
  EXPECT_TRUE(fixups.empty());
}

}  // namespace
}  // namespace celink
