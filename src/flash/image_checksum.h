// The checksum's inner sum: every byte with its lowest bit cleared, added up.
// The result is kept in 64 bits; the image checksum is its low 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vk {

// The mask applied to every summed byte (the lowest bit never counts).
constexpr uint8_t kChecksumByteMask = 0xFE;

// The fastest form this processor offers (SIMD where available).
uint64_t sumMaskedBytes(const uint8_t* data, size_t count);

// Plain C++ on 64-bit words, for processors without the SIMD form; always
// gives the same value as sumMaskedBytes.
uint64_t sumMaskedBytesPortable(const uint8_t* data, size_t count);

struct MaskedSumForm {
  const char* name;
  uint64_t (*sum)(const uint8_t* data, size_t count);
};

// Every form this build can run on this processor, the portable one included
// (for tests and benchmarks: they must all agree).
std::vector<MaskedSumForm> maskedSumForms();

}  // namespace vk
