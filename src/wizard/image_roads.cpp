// The two roads that choose the image on the normal road: the first image of
// the work directory (Update) and the open-file dialog (command 1036). Both
// judge the image that will be written by its own size.
#include <algorithm>

#include "flash/language.h"
#include "flash/rom_image.h"
#include "wizard/wizard_flow.h"

namespace vk {
namespace {

constexpr char kImageFilterName[] = "ROM image (*.nbf)";
constexpr char kImageFilterPattern[] = "*.nbf";
constexpr char kAllFilesName[] = "All files (*.*)";
constexpr char kAllFilesPattern[] = "*.*";
constexpr char kInitialDirectory[] = "%USERPROFILE%\\My Documents";
constexpr char kImageExtension[] = "nbf";

FileDialog imageFileDialog() {
  FileDialog dialog;
  dialog.filters = {{kImageFilterName, kImageFilterPattern}, {kAllFilesName, kAllFilesPattern}};
  dialog.initialDirectory = kInitialDirectory;
  dialog.defaultExtension = kImageExtension;
  dialog.capacity = kMaxPath;
  dialog.fileMustExist = true;
  return dialog;
}

}  // namespace

WizardFlow::Step WizardFlow::updateRoad() {
  if (!findImageInWorkDirectory(state_, frontEnd_)) return Step::end;
  state_.rememberedImage = false;  // the path no longer comes from the settings
  return checkChosenImage(true);
}

WizardFlow::Step WizardFlow::fileRoad() {
  state_.imagePath.clear();
  std::optional<std::string> chosen = host_.chooseImageFile(imageFileDialog());
  if (!chosen) return Step::deviceInfo;
  state_.imagePath = *chosen;
  state_.rememberedImage = false;
  return checkChosenImage(false);
}

// Header, checksum, model (and on the Update road language), then size.
WizardFlow::Step WizardFlow::checkChosenImage(bool compareLanguage) {
  if (!readImageHeader(state_.imagePath, state_, frontEnd_)) return Step::end;
  if (!verifyImageChecksum(state_, frontEnd_)) {
    return frontEnd_.runEnding() ? Step::end : fail(102);
  }
  if (!sameModelId(state_.device.modelId, state_.image.modelId)) {
    state_.modelMismatch = true;
    return fail(100);
  }
  if (compareLanguage && !equalsIgnoreCase(state_.device.languageCode, state_.image.languageCode)) {
    state_.languageMismatch = true;
    return fail(100);
  }
  return checkImageSize();
}

WizardFlow::Step WizardFlow::checkImageSize() {
  uint64_t size = imageFileSize(state_.imagePath, frontEnd_);
  if (frontEnd_.runEnding()) return Step::end;
  state_.imageSizeKB = static_cast<uint32_t>(std::min<uint64_t>(size >> 10, UINT32_MAX));
  if (!imageFitsFlash(size, state_.device.flashSizeMB)) return fail(110);
  return Step::confirm;
}

}  // namespace vk
