// The values of one update run that the engine reads and
// writes. Flags shared between threads are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "flash/device_identity.h"
#include "flash/rom_image_header.h"

namespace vk {

enum UpdateState : int32_t {
  kUpdateIdle = 0,
  kUpdateDownloading = 1,
  kUpdateFinished = 2,      // the download thread sent every block and "task 0"
  kUpdateAcknowledged = 3,  // the progress worker saw the finish
};

struct WizardState {
  std::string workDirectory;
  std::string imagePath;         // the image to be written (at most kMaxPath - 1 characters)
  bool rememberedImage = false;  // imagePath came from the persisted settings

  // The image header last read and the English name of its language (kept
  // from an earlier header when a code is not in the table).
  RomImageHeader image;
  std::string languageName;

  DeviceIdentity device;
  // The handheld's language as the pages show it: its UI string ID (0 when
  // the code is not in the table) and text.
  int languageDisplayString = 0;
  std::string languageDisplayName;

  // Which pair of values the incompatible-image page marks.
  bool modelMismatch = false;
  bool languageMismatch = false;

  uint32_t imageSizeKB = 0;
  std::atomic<bool> serialLink{true};
  std::atomic<bool> firstLinkProbe{true};
  // The first bootloader probe found the handheld in its bootloader.
  std::atomic<bool> linkAnsweredAtStart{false};
  // The persisted settings said an update was interrupted.
  bool resumePending = false;
  std::atomic<int32_t> updateState{kUpdateIdle};
  std::atomic<bool> stopRequested{false};
};

}  // namespace vk
