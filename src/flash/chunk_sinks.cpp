#include "flash/chunk_sinks.h"

#include <algorithm>

namespace vk {

FileSink::FileSink(const std::string& path, bool append)
    : out_(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) {}

bool FileSink::take(uint32_t /*address*/, const std::vector<uint8_t>& data) {
  out_.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out_.flush();
  return out_.good();
}

CompareSink::CompareSink(const std::string& path, uint64_t fileOffset, uint32_t firstAddress)
    : in_(path, std::ios::binary), fileOffset_(fileOffset), firstAddress_(firstAddress) {}

bool CompareSink::take(uint32_t address, const std::vector<uint8_t>& data) {
  expected_.resize(data.size());
  in_.seekg(static_cast<std::streamoff>(fileOffset_ + (address - firstAddress_)));
  in_.read(reinterpret_cast<char*>(expected_.data()), static_cast<std::streamsize>(data.size()));
  size_t got = in_ ? data.size() : static_cast<size_t>(std::max<std::streamsize>(in_.gcount(), 0));
  in_.clear();
  auto mismatch = std::mismatch(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(got),
                                expected_.begin());
  size_t same = static_cast<size_t>(mismatch.first - data.begin());
  if (same == data.size()) return true;
  difference_ = address + static_cast<uint32_t>(same);
  return false;
}

}  // namespace vk
