// Where read chunks go: appended to a file (read-flash, backup), kept in
// memory, or compared with the bytes an image put there (verify).
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "flash/flash_reader.h"

namespace vk {

// Appends every chunk and flushes it, so the file never holds a byte that
// did not arrive whole and always holds every one that did.
class FileSink : public ChunkSink {
 public:
  // Opens `path` for appending (`append`) or anew.
  FileSink(const std::string& path, bool append);
  bool isOpen() const { return out_.is_open() && out_.good(); }
  bool take(uint32_t address, const std::vector<uint8_t>& data) override;

 private:
  std::ofstream out_;
};

// Keeps every chunk in memory, in the order read (a block read whole
// before it is judged).
class MemorySink : public ChunkSink {
 public:
  bool take(uint32_t /*address*/, const std::vector<uint8_t>& data) override {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return true;
  }
  std::vector<uint8_t> bytes;
};

// Compares each chunk with the file's bytes from `fileOffset` on (the
// range's first address there); stops at the first difference.
class CompareSink : public ChunkSink {
 public:
  CompareSink(const std::string& path, uint64_t fileOffset, uint32_t firstAddress);
  bool isOpen() const { return in_.is_open() && in_.good(); }
  bool take(uint32_t address, const std::vector<uint8_t>& data) override;

  // The first address whose byte differs (or that the file cannot supply).
  std::optional<uint32_t> firstDifference() const { return difference_; }

 private:
  std::ifstream in_;
  uint64_t fileOffset_;
  uint32_t firstAddress_;
  std::vector<uint8_t> expected_;
  std::optional<uint32_t> difference_;
};

}  // namespace vk
