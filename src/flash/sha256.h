// SHA-256 (FIPS 180-2) for the checks of flash backups: fed in pieces of any
// size, one digest at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vk {

class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Sha256();
  void update(const uint8_t* data, size_t size);
  void update(std::string_view text) {
    update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  // The digest of everything fed; the object is then spent.
  Digest finish();

 private:
  void compress(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t totalBytes_ = 0;
};

// 64 lower-case hexadecimal digits.
std::string hexDigest(const Sha256::Digest& digest);

// The digest of one buffer, as hexadecimal digits.
std::string sha256Hex(const uint8_t* data, size_t size);

}  // namespace vk
