// The image header as the wizard holds it, the match against the handheld and
// the size rule.
#include "flash/rom_image.h"

#include "flash/image_header_file.h"
#include "flash/language.h"

namespace vk {
namespace {

void showCannotOpen(FlowUi& ui) {
  ui.hideProgressPage();
  ui.showErrorPage(ErrorPage::cannotOpenImage);
  ui.requestClose();
}

// A mismatch on the remembered-image road fails silently; otherwise it marks
// the differing item, shows the incompatible-image page and ends the run.
bool rejectMismatch(WizardState& state, bool WizardState::*flag, FlowUi& ui) {
  if (state.rememberedImage) return false;
  state.*flag = true;
  ui.showErrorPage(ErrorPage::incompatibleImage);
  ui.requestClose();
  return false;
}

}  // namespace

bool imagePathFits(const std::string& path) {
  return path.size() < kMaxPath;
}

bool chooseImagePath(WizardState& state, const std::string& path) {
  if (!imagePathFits(path)) return false;
  state.imagePath = path;
  return true;
}

OpenError openImageFile(InputFile& file, const std::string& path) {
  if (!imagePathFits(path)) return OpenError::other;
  return file.open(path);
}

bool readImageHeader(const std::string& path, WizardState& state, FlowUi& ui) {
  RomImageHeader header;
  HeaderReadStatus status = readHeaderFromFile(path, &header);
  if (status != HeaderReadStatus::ok) {
    // A remembered image that is gone is simply forgotten.
    if (!(status == HeaderReadStatus::notFound && state.rememberedImage)) showCannotOpen(ui);
    return false;
  }
  state.image = header;
  if (const LanguageInfo* language = findLanguage(header.languageCode)) {
    state.languageName = language->englishName;
  }
  return true;
}

uint64_t imageFileSize(const std::string& path, FlowUi& ui) {
  InputFile file;
  uint64_t size = 0;
  if (file.open(path) != OpenError::none || !file.size(&size)) {
    ui.showErrorPage(ErrorPage::cannotOpenImage);
    ui.requestClose();
    return 0;
  }
  return size;
}

bool sameModelId(const std::string& a, const std::string& b) {
  return equalsIgnoreCase(a, b);
}

bool checkImageAgainstDevice(WizardState& state, const DeviceIdentity& device, FlowUi& ui) {
  if (state.imagePath.empty()) return false;
  if (!readImageHeader(state.imagePath, state, ui)) return false;
  if (!sameModelId(device.modelId, state.image.modelId)) {
    return rejectMismatch(state, &WizardState::modelMismatch, ui);
  }
  if (!equalsIgnoreCase(device.languageCode, state.image.languageCode)) {
    return rejectMismatch(state, &WizardState::languageMismatch, ui);
  }
  return true;  // every image version is accepted
}

bool imageFitsFlash(uint64_t imageSize, uint32_t flashSizeMB) {
  if (imageSize < kHeaderSize || imageSize > kLargestImageFile) return false;
  return imageSize - kHeaderSize <= uint64_t{flashSizeMB} * kBytesPerMB;
}

}  // namespace vk
