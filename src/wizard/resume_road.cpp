// The resume road: the handheld already answers in its bootloader (an
// interrupted update, or the patch tool ran first). The image is the one the
// settings remember, or else the first image of the work directory.
#include <algorithm>

#include "flash/rom_image.h"
#include "platform/clock.h"
#include "wizard/wizard_flow.h"

namespace vk {

WizardFlow::Step WizardFlow::resume() {
  state_.resumePending = session_.loadFlashSettings() == 1;
  if (state_.resumePending && !takeResumeImage()) return Step::end;
  for (;;) {
    if (state_.imagePath.empty() && !findWorkDirectoryImage()) return Step::end;
    if (!verifyResumeImage()) {
      if (frontEnd_.runEnding()) return Step::end;
      continue;  // the remembered image was dropped
    }
    if (!engine_->queryBootloaderIdentity()) {
      frontEnd_.closeWaitBoxFully();
      return Step::end;  // the identity query showed its page
    }
    bool remembered = state_.rememberedImage;
    if (checkImageAgainstDevice(state_, state_.device, frontEnd_)) break;
    if (!remembered || frontEnd_.runEnding()) return Step::end;
    state_.rememberedImage = false;
    state_.imagePath.clear();
  }
  confirmBackEnabled_ = false;
  sleepMs(kResumeBeforeConfirmMs);
  frontEnd_.closeWaitBoxFully();
  PageContent page =
      contents_.confirm(frontEnd_.deviceLines(), frontEnd_.imageLines(), confirmBackEnabled_);
  if (host_.showConfirm(page) != PageChoice::next) return Step::end;
  sleepMs(kResumeBeforeProgressMs);
  return resumeFinish(runProgress([this] { resumeWorker(); }));
}

// The remembered image, when it can still be read; else the work
// directory's image.
bool WizardFlow::takeResumeImage() {
  if (state_.imagePath.empty()) return findWorkDirectoryImage();
  if (readImageHeader(state_.imagePath, state_, frontEnd_)) return true;
  if (frontEnd_.runEnding()) return false;
  state_.imagePath.clear();
  state_.rememberedImage = false;
  return true;
}

bool WizardFlow::findWorkDirectoryImage() {
  if (!findImageInWorkDirectory(state_, frontEnd_)) return false;
  state_.rememberedImage = false;
  return readImageHeader(state_.imagePath, state_, frontEnd_);
}

// The image's checksum before anything is written: a remembered image that
// fails is dropped for the work directory's image; that one failing too is
// Error 102.
bool WizardFlow::verifyResumeImage() {
  if (verifyImageChecksum(state_, frontEnd_)) return true;
  if (frontEnd_.runEnding()) return false;
  if (!state_.rememberedImage) {
    fail(102);
    return false;
  }
  state_.rememberedImage = false;
  state_.imagePath.clear();
  return false;
}

// The Progress page's worker on the resume road: the handheld's identity was
// read before the Confirm page.
void WizardFlow::resumeWorker() {
  if (!readImageHeader(state_.imagePath, state_, frontEnd_)) {
    frontEnd_.requestClose();
    return;
  }
  if (!sameModelId(state_.device.modelId, state_.image.modelId)) {
    frontEnd_.hideProgressPage();
    state_.modelMismatch = true;
    frontEnd_.showError(static_cast<int>(ErrorPage::incompatibleImage));
    frontEnd_.requestClose();
    return;
  }
  state_.imageSizeKB = static_cast<uint32_t>(imageSizeInWorkDirectory(state_.workDirectory) >> 10);
  frontEnd_.resetBar(
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{state_.imageSizeKB} << 10, UINT32_MAX)));
  sleepMs(kResumeWorkerPauseMs);
  engine_->startImageDownload();
}

WizardFlow::Step WizardFlow::resumeFinish(int result) {
  if (result != kPageFinished) return fail(113);
  engine_->link().closePort();
  session_.deleteFlashSettings();
  state_.stopRequested = true;
  sleepMs(kResumeAfterFinishMs);
  engine_->shutdown();
  showCompletion();
  return Step::end;
}

}  // namespace vk
