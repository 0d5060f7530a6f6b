#include "native/fake_handheld_os.h"

#include "platform/file_system.h"

namespace vk::testing {

bool FakeHandheldOs::loadFlashSettings(WizardState& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!record) return false;
  if (record->flashFile && record->flashFile->size() < kMaxPath) {
    state.imagePath = *record->flashFile;
    state.rememberedImage = true;
  }
  return (record->flash & 0xFF) == 1;
}

void FakeHandheldOs::saveFlashSettings(const WizardState& state, const std::string& languageName) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++saves;
  record = ResumeRecord{1, state.imagePath, state.device.modelId, languageName};
}

void FakeHandheldOs::deleteFlashSettings() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++deletes;
  record.reset();
}

std::optional<DeviceData> FakeHandheldOs::readDeviceData() {
  ++deviceDataReads;
  return deviceData;
}

void FakeHandheldOs::invokeWriteArea() {
  ++writeAreaRuns;
  if (onWriteArea) onWriteArea();
}

std::optional<uint8_t> FakeHandheldOs::readAcLineStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++powerQueries;
  std::optional<uint8_t> status = power.front();
  if (power.size() > 1) power.pop_front();
  return status;
}

}  // namespace vk::testing
