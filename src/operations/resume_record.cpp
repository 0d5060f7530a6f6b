#include "operations/resume_record.h"

#include <filesystem>
#include <functional>
#include <memory>

#include "flash/rom_image.h"
#include "platform/file_system.h"
#include "platform/process_control.h"
#include "platform/remote_api.h"
#include "session/device_session.h"

namespace vk {
namespace {

// Runs `use` with a device session whose remote API is never asked to
// connect: the settings alone.
void withSettings(SettingsStore* store, WizardState& state, FlowUi& ui,
                  const std::function<void(DeviceSession&)>& use) {
  std::unique_ptr<SettingsStore> own;
  if (store == nullptr) {
    own = makePlatformSettingsStore();
    store = own.get();
  }
  std::unique_ptr<RemoteApi> rapi = makePlatformRemoteApi();
  std::unique_ptr<ProcessControl> processes = makePlatformProcessControl();
  DeviceSession session(*rapi, *store, *processes, ui, state);
  state.workDirectory = currentDirectory();
  use(session);
}

}  // namespace

std::string absolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
}

void keepResumeRecord(WizardState& state, FlowUi& ui, SettingsStore* store) {
  withSettings(store, state, ui, [](DeviceSession& session) { session.saveFlashSettings(); });
}

void dropResumeRecord(WizardState& state, FlowUi& ui, SettingsStore* store) {
  withSettings(store, state, ui, [](DeviceSession& session) { session.deleteFlashSettings(); });
}

RememberedImage rememberedImage(SettingsStore* store) {
  WizardState state;
  SilentUi ui;
  RememberedImage remembered;
  withSettings(store, state, ui, [&](DeviceSession& session) {
    if (session.loadFlashSettings() == 1 && state.rememberedImage) {
      remembered = {RememberedImage::Found::image, state.imagePath};
    }
  });
  if (remembered.found == RememberedImage::Found::image) {
    InputFile file;
    if (file.open(remembered.path) != OpenError::none) {
      remembered.found = RememberedImage::Found::gone;
    }
  }
  return remembered;
}

}  // namespace vk
