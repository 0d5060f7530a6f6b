// The handheld's flash: a byte array with range-checked erase, write and read.
// Not thread-safe; DeviceState guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vk::sim {

struct OemLayout;

constexpr uint8_t kErasedByte = 0xFF;

class FlashModel {
 public:
  explicit FlashModel(size_t bytes) : bytes_(bytes, kErasedByte) {}
  explicit FlashModel(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // A fresh device: erased flash with the identity record and, when
  // `oemLanguage` is not empty, the OEM information block.
  static FlashModel factoryImage(size_t bytes, const std::string& identityRecord,
                                 const std::string& oemLanguage, const OemLayout& oem);

  bool contains(uint32_t address, uint64_t length) const;
  bool erase(uint32_t address, uint32_t length);
  bool write(uint32_t address, const uint8_t* data, size_t length);
  bool read(uint32_t address, uint32_t length, std::vector<uint8_t>* out) const;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace vk::sim
