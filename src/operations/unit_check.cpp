#include "operations/unit_check.h"

#include <algorithm>

#include "flash/chunk_sinks.h"
#include "operations/backup_taking.h"

namespace vk {
namespace {

constexpr uint8_t kErased = 0xFF;

bool blankOutsideText(const std::vector<uint8_t>& block) {
  auto erased = [](uint8_t byte) { return byte == kErased; };
  auto text = block.begin() + kUnitIdentityTextOffset;
  return std::all_of(block.begin(), text, erased) &&
         std::all_of(text + kUnitIdentityTextBytes, block.end(), erased);
}

}  // namespace

UnitFingerprint handheldFingerprint(const std::vector<uint8_t>& identityBlock) {
  if (identityBlock.size() != kUnitIdentityBlockBytes || blankOutsideText(identityBlock)) return {};
  return unitFingerprint(identityBlock);
}

UnitCheck checkUnit(BlockSource& source, const BackupSidecar& sidecar) {
  if (sidecar.fingerprint.identityBlock.empty()) {
    return {FingerprintMatch::unknown,
            "the backup's record carries no fingerprint of its unit (an older record)"};
  }
  MemorySink sink;
  FlashReader reader(source, sink);
  if (!reader.read(kIdentityBlockAddress, kIdentityBlockBytes).complete) {
    return {FingerprintMatch::unknown, "the handheld's identity block could not be read"};
  }
  UnitFingerprint handheld = handheldFingerprint(sink.bytes);
  if (handheld.identityBlock.empty()) {
    return {FingerprintMatch::unknown, "the handheld's identity block is blank"};
  }
  FingerprintMatch match = compareFingerprints(sidecar.fingerprint, handheld);
  if (match == FingerprintMatch::other) {
    return {match, "the backup is another unit's (its fingerprint differs from the handheld's)"};
  }
  return {match, {}};
}

}  // namespace vk
