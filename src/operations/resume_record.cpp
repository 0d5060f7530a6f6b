#include "operations/resume_record.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "flash/rom_image.h"
#include "flash/sha256.h"
#include "operations/printable.h"
#include "platform/file_system.h"
#include "platform/process_control.h"
#include "platform/remote_api.h"
#include "session/device_session.h"
#include "session/settings_record.h"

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

constexpr size_t kHashReadBytes = 256 * 1024;

// The platform's store unless `store` is given.
template <typename Use>
void withStore(SettingsStore* store, Use use) {
  std::unique_ptr<SettingsStore> own;
  if (store == nullptr) {
    own = makePlatformSettingsStore();
    store = own.get();
  }
  use(*store);
}

void setText(SettingsKey& key, const char* name, const std::string& text) {
  key.setValue(name, kValueText, reinterpret_cast<const uint8_t*>(text.data()),
               static_cast<uint32_t>(text.size()));
}

// Every value of the record as text, by name.
std::map<std::string, std::string> recordTexts(SettingsStore* store) {
  std::map<std::string, std::string> texts;
  withStore(store, [&texts](SettingsStore& settings) {
    std::unique_ptr<SettingsKey> key = settings.openForRead();
    for (uint32_t index = 0; key && index < session::kMaxEnumIndexes; ++index) {
      SettingsValue value;
      uint32_t status =
          key->enumValue(index, session::kEnumNameChars, session::kEnumDataBytes, &value);
      if (status == kEnumMoreData) continue;
      if (status != kEnumOk) break;
      texts[value.name] = std::string(value.data.begin(), value.data.end());
    }
  });
  return texts;
}

std::string textOf(const std::map<std::string, std::string>& texts, const char* name) {
  auto found = texts.find(name);
  return found == texts.end() ? std::string() : found->second;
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

void keepResumeTarget(const WizardState& state, const std::string& port, SettingsStore* store) {
  withStore(store, [&](SettingsStore& settings) {
    std::unique_ptr<SettingsKey> key = settings.create();
    if (!key) return;
    setText(*key, session::kValuePort, port);
    setText(*key, session::kValueHandheld, handheldText(state.device));
    setText(*key, session::kValueImageSha256, fileSha256(state.imagePath));
    setText(*key, session::kValueTargetImage, state.imagePath);
  });
}

std::string handheldText(const DeviceIdentity& device) {
  return device.modelId + "|" + device.bootloaderKind + "|" + device.languageCode;
}

std::string fileSha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  Sha256 hash;
  std::vector<char> buffer(kHashReadBytes);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    hash.update(reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(in.gcount()));
  }
  return in.bad() ? std::string() : hexDigest(hash.finish());
}

std::string resumePortProblem(const RememberedImage& update, const std::string& port) {
  if (update.port.empty() || update.port == port) return {};
  return fmt::format("the interrupted update went to the handheld on {}, not {}",
                     printable(update.port), printable(port));
}

std::string resumeHandheldProblem(const RememberedImage& update, const DeviceIdentity& device) {
  if (update.handheld.empty() || update.handheld == handheldText(device)) return {};
  return fmt::format("the interrupted update went to another handheld ({}), not this {}",
                     printable(update.handheld), printable(handheldText(device)));
}

std::string resumeImageProblem(const RememberedImage& update) {
  if (update.imageSha256.empty() || update.imageSha256 == fileSha256(update.path)) return {};
  return fmt::format("the image {} changed after the update was interrupted",
                     printable(update.path));
}

RememberedImage rememberedImage(SettingsStore* store) {
  WizardState state;
  SilentUi ui;
  RememberedImage remembered;
  withSettings(store, state, ui, [&](DeviceSession& session) {
    if (session.loadFlashSettings() == 1 && state.rememberedImage) {
      remembered.found = RememberedImage::Found::image;
      remembered.path = state.imagePath;
    }
  });
  if (remembered.found == RememberedImage::Found::image) {
    InputFile file;
    if (file.open(remembered.path) != OpenError::none) {
      remembered.found = RememberedImage::Found::gone;
    }
  }
  if (remembered.found != RememberedImage::Found::image) return remembered;
  std::map<std::string, std::string> texts = recordTexts(store);
  if (textOf(texts, session::kValueTargetImage) != remembered.path) return remembered;
  remembered.port = textOf(texts, session::kValuePort);
  remembered.handheld = textOf(texts, session::kValueHandheld);
  remembered.imageSha256 = textOf(texts, session::kValueImageSha256);
  return remembered;
}

}  // namespace vk
