#include "flash/image_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "flash/image_checksum.h"
#include "flash/rom_image.h"

namespace vk {
namespace {

constexpr size_t kWriteBufferSize = 1 << 20;
constexpr char kSeparator = '-';
constexpr char kTailFill = ' ';
constexpr size_t kSeparatorOffsets[] = {13, 17, 25};
constexpr size_t kTailOffset = 30;
constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMixMultiplier1 = 0xBF58476D1CE4E5B9ull;
constexpr uint64_t kMixMultiplier2 = 0x94D049BB133111EBull;
constexpr unsigned kMixShift1 = 30;
constexpr unsigned kMixShift2 = 27;
constexpr unsigned kMixShift3 = 31;
constexpr size_t kWordBytes = sizeof(uint64_t);
constexpr unsigned kBitsPerByte = 8;

struct FieldSlot {
  std::string ImageRecipe::*field;
  size_t offset;
  size_t width;
};

const FieldSlot kFieldSlots[] = {
    {&ImageRecipe::modelId, kModelIdOffset, kModelIdChars},
    {&ImageRecipe::languageCode, kLanguageOffset, kLanguageChars},
    {&ImageRecipe::versionText, kVersionOffset, kVersionChars},
};

// splitmix64 of the word's index: every 8-byte word of the file on its own.
uint64_t contentWord(uint64_t seed, uint64_t index) {
  uint64_t z = seed + (index + 1) * kGoldenGamma;
  z = (z ^ (z >> kMixShift1)) * kMixMultiplier1;
  z = (z ^ (z >> kMixShift2)) * kMixMultiplier2;
  return z ^ (z >> kMixShift3);
}

uint8_t contentByte(uint64_t seed, uint64_t offset) {
  uint64_t word = contentWord(seed, offset / kWordBytes);
  return static_cast<uint8_t>(word >> (kBitsPerByte * (offset % kWordBytes)));
}

bool fieldsFit(const ImageRecipe& recipe) {
  for (const FieldSlot& slot : kFieldSlots) {
    if ((recipe.*slot.field).size() > slot.width) return false;
  }
  return true;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool writeAll(std::FILE* file, const uint8_t* data, size_t count) {
  return std::fwrite(data, 1, count, file) == count;
}

// Writes the contents after the header and adds them to `*sum`.
bool writeContent(std::FILE* file, const ImageRecipe& recipe, uint8_t* buffer, uint64_t* sum) {
  for (uint64_t offset = kHeaderSize; offset < recipe.totalSize;) {
    size_t count =
        static_cast<size_t>(std::min<uint64_t>(kWriteBufferSize, recipe.totalSize - offset));
    fillImageContent(recipe.seed, offset, buffer, count);
    *sum += sumMaskedBytes(buffer, count);
    if (!writeAll(file, buffer, count)) return false;
    offset += count;
  }
  return true;
}

BuildStatus writeImage(std::FILE* file, const ImageRecipe& recipe, uint16_t* checksum) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kWriteBufferSize]);
  if (!buffer) return BuildStatus::cannotWrite;
  // The checksum bytes are not summed, so the header can be summed first and
  // written last with the checksum in place.
  std::array<uint8_t, kHeaderSize> header = makeImageHeader(recipe, 0);
  uint64_t sum = sumMaskedBytes(header.data(), kChecksummedHeaderBytes);
  if (!writeAll(file, header.data(), header.size())) return BuildStatus::cannotWrite;
  if (!writeContent(file, recipe, buffer.get(), &sum)) return BuildStatus::cannotWrite;
  uint16_t stored = static_cast<uint16_t>(sum);
  if (recipe.badChecksum) stored = static_cast<uint16_t>(stored + 1);
  header = makeImageHeader(recipe, stored);
  if (std::fseek(file, 0, SEEK_SET) != 0) return BuildStatus::cannotWrite;
  if (!writeAll(file, header.data(), header.size())) return BuildStatus::cannotWrite;
  if (checksum) *checksum = stored;
  return BuildStatus::ok;
}

}  // namespace

std::array<uint8_t, kHeaderSize> makeImageHeader(const ImageRecipe& recipe, uint16_t checksum) {
  std::array<uint8_t, kHeaderSize> header{};
  for (const FieldSlot& slot : kFieldSlots) {
    const std::string& text = recipe.*slot.field;
    std::memcpy(header.data() + slot.offset, text.data(), std::min(text.size(), slot.width));
  }
  for (size_t offset : kSeparatorOffsets) header[offset] = kSeparator;
  header[kTailOffset] = kTailFill;
  header[kTailOffset + 1] = kTailFill;
  char digits[kChecksumChars + 1];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(checksum));
  std::memcpy(header.data() + kChecksumOffset, digits, kChecksumChars);
  return header;
}

void fillImageContent(uint64_t seed, uint64_t offset, uint8_t* out, size_t count) {
  size_t i = 0;
  for (; i < count && (offset + i) % kWordBytes != 0; ++i) out[i] = contentByte(seed, offset + i);
  for (; i + kWordBytes <= count; i += kWordBytes) {
    uint64_t word = contentWord(seed, (offset + i) / kWordBytes);
    for (size_t b = 0; b < kWordBytes; ++b) {
      out[i + b] = static_cast<uint8_t>(word >> (kBitsPerByte * b));
    }
  }
  for (; i < count; ++i) out[i] = contentByte(seed, offset + i);
}

BuildStatus buildImage(const std::string& path, const ImageRecipe& recipe, uint16_t* checksum) {
  if (!fieldsFit(recipe)) return BuildStatus::fieldTooLong;
  if (recipe.totalSize < kHeaderSize) return BuildStatus::tooSmall;
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return BuildStatus::cannotWrite;
  BuildStatus status = writeImage(file.get(), recipe, checksum);
  if (std::fclose(file.release()) != 0 && status == BuildStatus::ok) {
    status = BuildStatus::cannotWrite;
  }
  if (status != BuildStatus::ok) std::remove(path.c_str());
  return status;
}

const char* describeBuild(BuildStatus status) {
  switch (status) {
    case BuildStatus::ok:
      return "written";
    case BuildStatus::fieldTooLong:
      return "model ID, language or version is longer than its header field (13, 3, 7)";
    case BuildStatus::tooSmall:
      return "an image holds at least its 32-byte header";
    case BuildStatus::cannotWrite:
      return "cannot write the file";
  }
  return "cannot write the file";
}

}  // namespace vk
