// The ROM image file: the search of the work directory, the header, the
// checksum, the match against the handheld and the size rule.
//
// File layout (offsets from the start of the file):
//   0        32 bytes   header
//   32       0x24000    skip area: never sent, but summed by the checksum
//   147,488  0x8000     start block, written last to A + 0x24000
//   180,256  rest       body, written first from A + 0x2C000 upward
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flash/device_identity.h"
#include "flash/rom_image_header.h"
#include "flash/ui_seam.h"
#include "flash/wizard_state.h"
#include "platform/file_system.h"

namespace vk {

constexpr uint32_t kSkipAreaSize = 0x24000;
constexpr uint32_t kStartBlockSize = 0x8000;
constexpr uint32_t kStartBlockFileOffset = kHeaderSize + kSkipAreaSize;        // 147,488
constexpr uint32_t kBodyFileOffset = kStartBlockFileOffset + kStartBlockSize;  // 180,256
constexpr size_t kChecksumBufferSize = 262144;
constexpr size_t kChecksummedHeaderBytes = 22;  // header bytes 0-21 are summed
constexpr uint64_t kBytesPerMB = 1048576;
constexpr uint64_t kLargestImageFile = 0xFFFFFFFFull;  // 4 GiB and more never fit

// The name of the first entry of `workDirectory` that counts as an image
// (no directory, whatever other attributes it carries; name ends in "nbf"
// ignoring case; full path fits kMaxPath), in the order the file system lists entries.
std::optional<std::string> firstImageName(const std::string& workDirectory);

// Size in bytes of the first image in the work directory; 0 when there is none.
uint64_t imageSizeInWorkDirectory(const std::string& workDirectory);

// Sets state.imagePath to the first image of state.workDirectory; shows the
// image-not-found page and returns false when there is none.
bool findImageInWorkDirectory(WizardState& state, FlowUi& ui);

// Whether `path` fits kMaxPath characters, terminator included. A path that
// does not fit is refused where it enters and never cut, so that every road
// of the download opens the file whose checksum was verified.
bool imagePathFits(const std::string& path);

// Takes `path` as the image to write; false (nothing changed) when it does
// not fit.
bool chooseImagePath(WizardState& state, const std::string& path);

// Opens the image to write for shared reading; a path that does not fit is
// refused as one that cannot be opened.
OpenError openImageFile(InputFile& file, const std::string& path);

// Reads the 32-byte header of `path` into state.image and state.languageName.
bool readImageHeader(const std::string& path, WizardState& state, FlowUi& ui);

struct ChecksumResult {
  bool opened = false;         // false: the file could not be opened or read
  bool bufferObtained = true;  // false: no read buffer, the check fails
  uint16_t computed = 0;       // the sum over the file
  uint16_t stored = 0;         // the header's checksum text read as hexadecimal
  bool storedIsHex = true;     // false when the checksum text holds a non-hex character
  std::string checksumText;    // the checksum text of the header that was summed
  bool valid() const { return opened && bufferObtained && storedIsHex && computed == stored; }
};

// One sequential pass through the file with a kChecksumBufferSize buffer. The
// stored value comes from the header read in the same pass, so the sum is
// never compared with the header of another file. A file shorter than the
// header counts as one that cannot be read.
ChecksumResult computeImageChecksum(const std::string& path);

// Checks state.imagePath against the checksum text of its header, with the
// Wait box showing; shows the cannot-open page when the file cannot be read.
bool verifyImageChecksum(WizardState& state, FlowUi& ui);

// The file's 64-bit size, or 0 after showing the cannot-open page.
uint64_t imageFileSize(const std::string& path, FlowUi& ui);

bool sameModelId(const std::string& a, const std::string& b);

// 1 when the image at state.imagePath has the handheld's model and language.
bool checkImageAgainstDevice(WizardState& state, const DeviceIdentity& device, FlowUi& ui);

// The image fits when the last byte written lands inside the flash:
// (size - 32) <= flashSizeMB * 1 MB, and it is smaller than 4 GiB.
bool imageFitsFlash(uint64_t imageSize, uint32_t flashSizeMB);

}  // namespace vk
