#include "sim/flash_model.h"

#include <algorithm>

#include "sim/device_sim.h"

namespace vk::sim {
namespace {

constexpr char kOemMarker[] = "JEX OEM";
// The reserved area the patch tool scans: 0x30000 up to the end of its last
// read (0x300 bytes at 0x40200).
constexpr size_t kReservedAreaStart = 0x30000;
constexpr size_t kReservedAreaEnd = 0x40500;
// Room for the identity record text; the rest of its 16 KB block stays erased.
constexpr size_t kIdentityRecordCapacity = 0x100;

void placeText(std::vector<uint8_t>* flash, uint32_t address, const std::string& text,
               size_t capacity) {
  std::string bounded = text.substr(0, capacity - 1);
  if (address + capacity > flash->size()) return;
  auto at = flash->begin() + address;
  std::fill(at, at + static_cast<std::ptrdiff_t>(capacity), uint8_t{0});
  std::copy(bounded.begin(), bounded.end(), at);
}

}  // namespace

FlashModel FlashModel::factoryImage(size_t bytes, const std::string& identityRecord,
                                    const std::string& oemLanguage, const OemLayout& oem) {
  FlashModel flash(bytes);
  if (oem.reservedFill >= 0 && kReservedAreaEnd <= bytes) {
    std::fill(flash.bytes_.begin() + kReservedAreaStart, flash.bytes_.begin() + kReservedAreaEnd,
              static_cast<uint8_t>(oem.reservedFill));
  }
  // The record is followed by one zero byte; the flash after it stays erased.
  std::string record = identityRecord.substr(0, kIdentityRecordCapacity - 1);
  placeText(&flash.bytes_, kIdentityRecordAddress, record, record.size() + 1);
  if (!oemLanguage.empty()) {
    placeText(&flash.bytes_, oem.address, oem.before + oemLanguage + kOemMarker + oem.after,
              kOemBlockBytes);
  }
  return flash;
}

bool FlashModel::contains(uint32_t address, uint64_t length) const {
  return length > 0 && static_cast<uint64_t>(address) + length <= bytes_.size();
}

bool FlashModel::erase(uint32_t address, uint32_t length) {
  if (!contains(address, length)) return false;
  auto at = bytes_.begin() + address;
  std::fill(at, at + length, kErasedByte);
  return true;
}

bool FlashModel::write(uint32_t address, const uint8_t* data, size_t length) {
  if (!contains(address, length)) return false;
  std::copy(data, data + length, bytes_.begin() + address);
  return true;
}

bool FlashModel::read(uint32_t address, uint32_t length, std::vector<uint8_t>* out) const {
  if (!contains(address, length)) return false;
  auto at = bytes_.begin() + address;
  out->assign(at, at + length);
  return true;
}

}  // namespace vk::sim
