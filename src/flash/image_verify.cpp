// The checksum pass over a whole image file.
#include <memory>
#include <new>

#include "flash/image_checksum.h"
#include "flash/rom_image.h"
#include "platform/file_system.h"

namespace vk {
namespace {

// Adds every byte from the current position to the end of the file; false on
// a read error.
bool sumRestOfFile(InputFile& file, uint8_t* buffer, uint64_t* sum) {
  for (;;) {
    int64_t got = file.read(buffer, kChecksumBufferSize);
    if (got < 0) return false;
    if (got == 0) return true;
    *sum += sumMaskedBytes(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

ChecksumResult computeImageChecksum(const std::string& path) {
  ChecksumResult result;
  InputFile file;
  if (file.open(path) != OpenError::none) return result;
  uint8_t header[kHeaderSize];
  if (file.read(header, kHeaderSize) != static_cast<int64_t>(kHeaderSize)) return result;
  result.opened = true;

  result.checksumText = parseImageHeader(header).checksumText;
  std::optional<uint16_t> stored = parseChecksumText(result.checksumText);
  result.storedIsHex = stored.has_value();
  result.stored = stored.value_or(0);

  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kChecksumBufferSize]);
  if (!buffer) {
    result.bufferObtained = false;
    return result;
  }
  uint64_t sum = sumMaskedBytes(header, kChecksummedHeaderBytes);
  if (!sumRestOfFile(file, buffer.get(), &sum)) {
    result.opened = false;
    return result;
  }
  result.computed = static_cast<uint16_t>(sum);  // modulo 65,536
  return result;
}

bool verifyImageChecksum(WizardState& state, FlowUi& ui) {
  ui.showWaitBox();
  ChecksumResult result = computeImageChecksum(state.imagePath);
  ui.closeWaitBox();
  if (!result.opened) {
    ui.showErrorPage(ErrorPage::cannotOpenImage);
    ui.requestClose();
    return false;
  }
  return result.valid();
}

}  // namespace vk
