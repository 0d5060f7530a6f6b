/*
 * Applies one ARM relocation to a 32-bit word of a placed section. applyArmRelocation checks that
 * the word lies aligned inside its section, then runs the kHandlers entry for the type. Each
 * handler treats the word's contents as the addend, combines them with the target and site RVAs,
 * and writes the result back. The absolute handler also records the site RVA in fixups.
 */
#include "arm_relocs.h"

#include "elf_format.h"

namespace celink {
namespace {

constexpr uint32_t kBranchOffsetMask = 0x00FFFFFF;
// A signed 24-bit word count spans -2^23 to 2^23-1 words, which is -2^25 to 2^25-4 bytes.
constexpr int64_t kBranchReach = int64_t{1} << 25;  // +-32 MB

struct Args {
  const RelocationSite& site;
  const RelocationTarget& target;
  uint32_t imageBase;
  std::vector<uint32_t>& fixups;
  std::string& error;
};

uint32_t field(const Args& a) {
  return get32(*a.site.section, a.site.offset);
}
void setField(const Args& a, uint32_t v) {
  put32(*a.site.section, a.site.offset, v);
}

bool none(Args&) {
  return true;
}

// S + A, absolute: the loader adjusts it when the image moves.
bool absolute32(Args& a) {
  setField(a, a.imageBase + a.target.rva + field(a));
  a.fixups.push_back(a.site.rva);
  return true;
}

// S + A - P.
bool relative32(Args& a) {
  // No fixup is needed because the distance between site and target stays the same when the image
  // moves.
  setField(a, a.target.rva + field(a) - a.site.rva);
  return true;
}

// B/BL with a 24-bit word offset: S + A - P, A taken from the instruction.
bool branch24(Args& a) {
  if (a.target.thumb) {
    a.error = "branch to Thumb code is not supported";
    return false;
  }
  uint32_t insn = field(a);
  // Shifting left by 8 puts bit 23 in the sign bit, and the arithmetic shift right by 6
  // sign-extends and multiplies by 4. Field 0xFFFFFE becomes 0xFFFFFE00, which is -512, and then
  // -8.
  int32_t addend = static_cast<int32_t>((insn & kBranchOffsetMask) << 8) >> 6;
  // Computed in 64 bits so the sum cannot wrap. Target 0x2000, site 0x1000 and addend -8 give
  // 4088, which is stored below as 1022 words.
  int64_t offset = int64_t{a.target.rva} + addend - a.site.rva;
  if (offset % 4 != 0 || offset < -kBranchReach || offset >= kBranchReach) {
    a.error = "branch target out of reach";
    return false;
  }
  uint32_t imm = static_cast<uint32_t>(offset >> 2) & kBranchOffsetMask;
  // Keeps the condition and opcode bits in the top byte.
  setField(a, (insn & ~kBranchOffsetMask) | imm);
  return true;
}

struct Handler {
  uint32_t type;
  bool (*apply)(Args&);
};

// PC24, CALL and JUMP24 share the B/BL encoding, while NONE and V4BX leave the word as it is.
constexpr Handler kHandlers[] = {
    {elf::kArmNone, none},        {elf::kArmPc24, branch24}, {elf::kArmAbs32, absolute32},
    {elf::kArmRel32, relative32}, {elf::kArmCall, branch24}, {elf::kArmJump24, branch24},
    {elf::kArmV4bx, none},  // BX is kept: the handheld's processor has it
};

}  // namespace

bool applyArmRelocation(uint32_t type, const RelocationSite& site, const RelocationTarget& target,
                        uint32_t imageBase, std::vector<uint32_t>& fixups, std::string& error) {
  if (site.section == nullptr || site.offset % 4 != 0 || site.offset + 4 > site.section->size()) {
    error = "relocation outside its section";
    return false;
  }
  Args args{site, target, imageBase, fixups, error};
  for (const Handler& h : kHandlers) {
    if (h.type == type) return h.apply(args);
  }
  error = "unsupported ARM relocation type " + std::to_string(type);
  return false;
}

}  // namespace celink
