#include "operations/image_readback.h"

#include <fmt/format.h>

#include "flash/chunk_sinks.h"
#include "flash/language.h"
#include "flash/rom_image.h"
#include "operations/backup_taking.h"
#include "operations/flash_read_session.h"
#include "operations/printable.h"
#include "operations/reader_slot.h"

namespace vk {

FlashRange writtenRange(uint64_t imageBytes) {
  uint64_t bytes = imageBytes > kStartBlockFileOffset ? imageBytes - kStartBlockFileOffset : 0;
  return {kEraseStartAddress, static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX))};
}

ReadbackResult readBackImage(BlockSource& source, ReadObserver& display,
                             const std::string& imagePath, uint64_t imageBytes,
                             std::atomic<FlashReader*>* reading,
                             std::function<void(const ReadProgress&)> progress) {
  ReadbackResult result;
  result.range = writtenRange(imageBytes);
  CompareSink sink(imagePath, kStartBlockFileOffset, result.range.address);
  FlashReader reader(source, sink);
  publishReader(reading, reader);
  display.stage("reading back " + rangeText(result.range.address, result.range.end()));
  result.read = readShowingProgress(reader, display, result.range, 0, std::move(progress));
  withdrawReader(reading, reader);
  result.difference = sink.firstDifference();
  return result;
}

std::string readbackFailure(const ReadbackResult& result) {
  if (result.difference) {
    return fmt::format("the flash differs from the image at {}", addressText(*result.difference));
  }
  return "the read-back did not complete: " +
         FlashReadSession::failureText(result.read, result.range);
}

std::string identityDifference(const RomImageHeader& image, const DeviceIdentity& device) {
  struct Field {
    const char* name;
    const std::string& ofImage;
    const std::string& ofHandheld;
  };
  const Field fields[] = {{"model", image.modelId, device.modelId},
                          {"language", image.languageCode, device.languageCode}};
  std::string text;
  for (const Field& field : fields) {
    if (field.ofImage.empty() || field.ofHandheld.empty()) continue;
    if (equalsIgnoreCase(field.ofImage, field.ofHandheld)) continue;
    if (!text.empty()) text += "; ";
    text += fmt::format("the image's {} \"{}\" differs from the handheld's \"{}\"", field.name,
                        printable(field.ofImage), printable(field.ofHandheld));
  }
  return text;
}

}  // namespace vk
