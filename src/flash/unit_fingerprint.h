// The fingerprint of one handheld: what tells a backup or a saved identity
// block of this unit from another unit's of the same model (they all share
// the model ID and, mostly, the language).
//
// Two parts, each a SHA-256 in hexadecimal:
// - the identity block 0x20000-0x23FFF with its identity text (the 17 bytes
//   at 0x22800 that the repair may rewrite) masked out. Nothing else ever
//   writes this block (the download erases from 0x24000 on), so this part
//   stays the same over repairs and updates.
// - the OEM block: the reserved-area read of 0x300 bytes whose data holds
//   "JEX OEM" (first at 0x3DC00, then from 0x30000 on in steps of 0x300, the
//   last at 0x40200: the order of the patch tool's scan). It lies inside the
//   range an update rewrites, so it is compared only when both sides have
//   read it; an empty part means "not read".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk {

constexpr uint32_t kUnitIdentityBlockAddress = 0x20000;
constexpr uint32_t kUnitIdentityBlockBytes = 0x4000;
constexpr uint32_t kUnitIdentityTextOffset = 0x2800;
constexpr uint32_t kUnitIdentityTextBytes = 17;  // "Lumo 7150 WBT " and the code
constexpr uint32_t kUnitOemReadBytes = 0x300;

// The reserved-area offsets in the order the OEM block is looked for.
std::vector<uint32_t> oemBlockOffsets();
// True when `bytes` (one reserved-area read) holds the OEM marker.
bool holdsOemMarker(const std::vector<uint8_t>& bytes);

struct UnitFingerprint {
  std::string identityBlock;  // masked identity block; empty when not read
  std::string oemBlock;       // OEM block; empty when not read
};

// The identity part of a 16 KB identity block; empty for any other size.
std::string identityBlockDigest(const std::vector<uint8_t>& block);
// The OEM part of a reserved-area read; empty unless it holds the marker.
std::string oemBlockDigest(const std::vector<uint8_t>& oemRead);

UnitFingerprint unitFingerprint(const std::vector<uint8_t>& identityBlock,
                                const std::vector<uint8_t>& oemRead = {});

enum class FingerprintMatch {
  same,     // the identity parts agree, and the OEM parts where both have one
  other,    // a part both have differs: another unit
  unknown,  // the identity part is missing on either side
};

FingerprintMatch compareFingerprints(const UnitFingerprint& a, const UnitFingerprint& b);

}  // namespace vk
