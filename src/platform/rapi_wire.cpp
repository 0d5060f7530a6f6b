#include "platform/rapi_wire.h"

#include "platform/little_endian.h"

namespace vk::wire {
namespace {

constexpr uint8_t kFirstCode = kInit;
constexpr uint8_t kLastCode = kPowerStatus;

}  // namespace

bool isRequestCode(uint8_t code) {
  return code >= kFirstCode && code <= kLastCode;
}

Writer::Writer(uint8_t code) : bytes_(kLengthBytes, 0) {
  bytes_.push_back(code);
}

Writer& Writer::u8(uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

Writer& Writer::u32(uint32_t value) {
  appendU32(bytes_, value);
  return *this;
}

Writer& Writer::blob(const uint8_t* bytes, size_t count) {
  appendU32(bytes_, static_cast<uint32_t>(count));
  bytes_.insert(bytes_.end(), bytes, bytes + count);
  return *this;
}

Writer& Writer::blob(const std::vector<uint8_t>& bytes) {
  return blob(bytes.data(), bytes.size());
}

Writer& Writer::text(const std::u16string& units) {
  appendU32(bytes_, static_cast<uint32_t>(units.size()));
  for (char16_t unit : units) {
    bytes_.push_back(static_cast<uint8_t>(unit));
    bytes_.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return *this;
}

Writer& Writer::setU32At(size_t bodyOffset, uint32_t value) {
  size_t at = kLengthBytes + bodyOffset;
  if (at + 4 <= bytes_.size()) storeU32(bytes_.data() + at, value);
  return *this;
}

std::vector<uint8_t> Writer::finish() const {
  std::vector<uint8_t> frame = bytes_;
  storeU32(frame.data(), static_cast<uint32_t>(frame.size() - kLengthBytes));
  return frame;
}

Reader::Reader(const uint8_t* body, size_t size) : body_(body), size_(size) {
  if (size_ == 0) {
    ok_ = false;
    at_ = 0;
    return;
  }
  code_ = body_[0];
}

bool Reader::take(size_t count) {
  if (!ok_ || size_ - at_ < count) {
    ok_ = false;
    return false;
  }
  return true;
}

uint8_t Reader::u8() {
  if (!take(1)) return 0;
  return body_[at_++];
}

uint32_t Reader::u32() {
  if (!take(4)) return 0;
  uint32_t value = loadU32(body_ + at_);
  at_ += 4;
  return value;
}

std::vector<uint8_t> Reader::blob() {
  uint32_t count = u32();
  if (count > kMaxBlobBytes || !take(count)) {
    ok_ = false;
    return {};
  }
  std::vector<uint8_t> bytes(body_ + at_, body_ + at_ + count);
  at_ += count;
  return bytes;
}

std::u16string Reader::text() {
  uint32_t units = u32();
  if (units > kMaxTextUnits || !take(size_t{units} * 2)) {
    ok_ = false;
    return {};
  }
  std::u16string out;
  for (uint32_t i = 0; i < units; ++i, at_ += 2) {
    out += static_cast<char16_t>(body_[at_] | (body_[at_ + 1] << 8));
  }
  return out;
}

std::optional<uint32_t> bodyLength(const uint8_t prefix[kLengthBytes]) {
  uint32_t length = loadU32(prefix);
  if (length == 0 || length > kMaxFrameBytes) return std::nullopt;
  return length;
}

}  // namespace vk::wire
