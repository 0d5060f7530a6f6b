// Reading back what a download wrote and comparing it with the image: the
// start block and the body lie one after the other, in the flash from the
// erase start and in the file from the start block's offset.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "flash/device_identity.h"
#include "flash/flash_reader.h"
#include "flash/rom_image_header.h"
#include "operations/flash_range.h"
#include "operations/read_observer.h"

namespace vk {

// The flash range a download of an image of `imageBytes` writes.
FlashRange writtenRange(uint64_t imageBytes);

struct ReadbackResult {
  FlashRange range;
  ReadResult read;
  std::optional<uint32_t> difference;  // the first address that differs
  bool same() const { return read.complete; }
};

ReadbackResult readBackImage(BlockSource& source, ReadObserver& display,
                             const std::string& imagePath, uint64_t imageBytes,
                             std::atomic<FlashReader*>* reading = nullptr,
                             std::function<void(const ReadProgress&)> progress = {});

// "the flash differs from the image at 0x0002C010" or why the read ended.
std::string readbackFailure(const ReadbackResult& result);

// Empty, or how the image's model and language differ from the handheld's
// identity (where both are known): the flash may hold the image's bytes
// all the same.
std::string identityDifference(const RomImageHeader& image, const DeviceIdentity& device);

}  // namespace vk
