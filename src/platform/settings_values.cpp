#include "platform/settings_values.h"

#include <cstring>

#include "platform/little_endian.h"

namespace vk {
namespace {

constexpr char kMagic[] = "VKSET001";
constexpr size_t kMagicBytes = sizeof kMagic - 1;

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads the file form with a bound check on every field.
class FileReader {
 public:
  explicit FileReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool u32(uint32_t* value) {
    if (bytes_.size() - at_ < 4) return false;
    *value = loadU32(bytes_.data() + at_);
    at_ += 4;
    return true;
  }
  bool bytes(uint32_t count, uint32_t limit, std::vector<uint8_t>* out) {
    if (count > limit || bytes_.size() - at_ < count) return false;
    out->assign(bytes_.begin() + at_, bytes_.begin() + at_ + count);
    at_ += count;
    return true;
  }
  bool skipMagic() {
    if (bytes_.size() < kMagicBytes || std::memcmp(bytes_.data(), kMagic, kMagicBytes) != 0) {
      return false;
    }
    at_ = kMagicBytes;
    return true;
  }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

}  // namespace

void SettingsValues::set(const std::string& name, uint32_t type, const uint8_t* data,
                         uint32_t size) {
  SettingsValue value{name, type, std::vector<uint8_t>(data, data + size)};
  for (SettingsValue& existing : values_) {
    if (sameName(existing.name, name)) {
      existing = std::move(value);
      return;
    }
  }
  values_.push_back(std::move(value));
}

uint32_t SettingsValues::enumValue(uint32_t index, size_t nameCapacity, size_t dataCapacity,
                                   SettingsValue* value) const {
  if (index >= values_.size()) return kEnumNoMoreItems;
  const SettingsValue& stored = values_[index];
  if (stored.name.size() + 1 > nameCapacity || stored.data.size() > dataCapacity) {
    return kEnumMoreData;
  }
  *value = stored;
  return kEnumOk;
}

std::vector<uint8_t> SettingsValues::serialize() const {
  std::vector<uint8_t> out(kMagic, kMagic + kMagicBytes);
  appendU32(out, static_cast<uint32_t>(values_.size()));
  for (const SettingsValue& value : values_) {
    appendU32(out, static_cast<uint32_t>(value.name.size()));
    out.insert(out.end(), value.name.begin(), value.name.end());
    appendU32(out, value.type);
    appendU32(out, static_cast<uint32_t>(value.data.size()));
    out.insert(out.end(), value.data.begin(), value.data.end());
  }
  return out;
}

std::optional<SettingsValues> SettingsValues::parse(const std::vector<uint8_t>& bytes) {
  FileReader reader(bytes);
  uint32_t count = 0;
  if (!reader.skipMagic() || !reader.u32(&count) || count > kMaxSettingsValues) {
    return std::nullopt;
  }
  SettingsValues values;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameBytes = 0, type = 0, dataBytes = 0;
    std::vector<uint8_t> name, data;
    if (!reader.u32(&nameBytes) || !reader.bytes(nameBytes, kMaxSettingsNameBytes, &name) ||
        !reader.u32(&type) || !reader.u32(&dataBytes) ||
        !reader.bytes(dataBytes, kMaxSettingsDataBytes, &data)) {
      return std::nullopt;
    }
    values.values_.push_back({std::string(name.begin(), name.end()), type, std::move(data)});
  }
  if (!reader.atEnd()) return std::nullopt;
  return values;
}

}  // namespace vk
