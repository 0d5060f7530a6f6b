// Little-endian byte buffers: every table of the image is built by appending
// or patching fields of fixed width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace celink {

using Bytes = std::vector<uint8_t>;

// Writes at positions that must already exist; only the append functions grow the buffer.
inline void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint16_t get16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Builds the value from the highest byte down, so b[at] ends up in the lowest bits.
inline uint32_t get32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

inline void append16(Bytes& b, uint16_t v) {
  b.resize(b.size() + 2);
  put16(b, b.size() - 2, v);
}

inline void append32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  put32(b, b.size() - 4, v);
}

// Adds a NUL terminator after the text.
inline void appendAscii(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// UTF-16 of an ASCII text, terminator included.
inline void appendUtf16(Bytes& b, const std::string& s) {
  // Each char is widened through uint8_t, so a byte above 0x7F becomes a code unit from 0x0080 to
  // 0x00FF rather than a negative value.
  for (char c : s) append16(b, static_cast<uint8_t>(c));
  append16(b, 0);
}

inline uint32_t alignUp(uint32_t v, uint32_t alignment) {
  // Rounds up to the next multiple: alignUp(10, 4) is 12, and alignUp(12, 4) stays 12.
  return (v + alignment - 1) / alignment * alignment;
}

inline void padTo(Bytes& b, uint32_t alignment) {
  // The added bytes are zeros.
  b.resize(alignUp(static_cast<uint32_t>(b.size()), alignment), 0);
}

}  // namespace celink
