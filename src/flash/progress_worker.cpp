// The progress page's worker on the normal road: the identity is read again
// through the bootloader, the image checked against it, then downloaded.
#include <fmt/format.h>

#include "flash/flash_engine.h"
#include "flash/rom_image.h"

namespace vk {

void FlashEngine::runNormalWorker() {
  if (!state_.workDirectory.empty()) {
    state_.imageSizeKB =
        static_cast<uint32_t>(imageSizeInWorkDirectory(state_.workDirectory) >> 10);
  }
  observer_.stage("reading the handheld's identity");
  if (!queryBootloaderIdentity()) {
    ui_.requestClose();
    return;
  }
  const DeviceIdentity& device = state_.device;
  observer_.stage(fmt::format("handheld: {}, {} bootloader, language {}", device.modelId,
                              device.bootloaderKind, device.languageCode));
  // Every failed check ends the run, also one that showed no page (no
  // image chosen, a remembered image that does not match): the identity
  // query has killed the watchdog, so nothing else would end the page.
  if (!checkImageAgainstDevice(state_, device, ui_)) {
    ui_.requestClose();
    return;
  }
  observer_.stage("starting the download");
  startImageDownload();
}

}  // namespace vk
