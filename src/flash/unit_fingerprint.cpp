#include "flash/unit_fingerprint.h"

#include <algorithm>
#include <string_view>

#include "flash/sha256.h"

namespace vk {
namespace {

constexpr uint32_t kOemFirstOffset = 0x3DC00;
constexpr uint32_t kOemScanStart = 0x30000;
constexpr uint32_t kOemScanStep = 0x300;
constexpr uint32_t kOemLastOffset = 0x40200;
constexpr std::string_view kOemMarker = "JEX OEM";
// What the masked identity text reads as, so two blocks that differ only
// there digest alike.
constexpr uint8_t kMaskByte = 0x00;

// A part compares as equal, different, or not at all (either side missing).
enum class Part { same, differs, missing };

Part comparePart(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return Part::missing;
  return a == b ? Part::same : Part::differs;
}

}  // namespace

std::vector<uint32_t> oemBlockOffsets() {
  std::vector<uint32_t> offsets{kOemFirstOffset};
  for (uint32_t offset = kOemScanStart; offset <= kOemLastOffset; offset += kOemScanStep) {
    offsets.push_back(offset);
  }
  return offsets;
}

bool holdsOemMarker(const std::vector<uint8_t>& bytes) {
  return std::search(bytes.begin(), bytes.end(), kOemMarker.begin(), kOemMarker.end()) !=
         bytes.end();
}

std::string identityBlockDigest(const std::vector<uint8_t>& block) {
  if (block.size() != kUnitIdentityBlockBytes) return {};
  std::vector<uint8_t> masked = block;
  std::fill_n(masked.begin() + kUnitIdentityTextOffset, kUnitIdentityTextBytes, kMaskByte);
  return sha256Hex(masked.data(), masked.size());
}

std::string oemBlockDigest(const std::vector<uint8_t>& oemRead) {
  if (oemRead.size() != kUnitOemReadBytes || !holdsOemMarker(oemRead)) return {};
  return sha256Hex(oemRead.data(), oemRead.size());
}

UnitFingerprint unitFingerprint(const std::vector<uint8_t>& identityBlock,
                                const std::vector<uint8_t>& oemRead) {
  return {identityBlockDigest(identityBlock), oemBlockDigest(oemRead)};
}

FingerprintMatch compareFingerprints(const UnitFingerprint& a, const UnitFingerprint& b) {
  Part identity = comparePart(a.identityBlock, b.identityBlock);
  Part oem = comparePart(a.oemBlock, b.oemBlock);
  if (identity == Part::differs || oem == Part::differs) return FingerprintMatch::other;
  return identity == Part::same ? FingerprintMatch::same : FingerprintMatch::unknown;
}

}  // namespace vk
