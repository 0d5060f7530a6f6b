#include "operations/resume_record.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "cli/printable.h"
#include "cli/session_args.h"
#include "flash/rom_image.h"
#include "flash/sha256.h"
#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "session/settings_record.h"

namespace vk::cli {

std::string absolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
}

namespace {

constexpr size_t kHashReadBytes = 256 * 1024;
constexpr const char* kNotRecorded = "";

void setText(SettingsKey& key, const char* name, const std::string& text) {
  key.setValue(name, kValueText, reinterpret_cast<const uint8_t*>(text.data()),
               static_cast<uint32_t>(text.size()));
}

// Every text value of the record, by name.
std::map<std::string, std::string> recordTexts() {
  std::map<std::string, std::string> texts;
  std::unique_ptr<SettingsKey> key = makePlatformSettingsStore()->openForRead();
  for (uint32_t index = 0; key && index < session::kMaxEnumIndexes; ++index) {
    SettingsValue value;
    uint32_t status =
        key->enumValue(index, session::kEnumNameChars, session::kEnumDataBytes, &value);
    if (status == kEnumMoreData) continue;
    if (status != kEnumOk) break;
    texts[value.name] = std::string(value.data.begin(), value.data.end());
  }
  return texts;
}

std::string textOr(const std::map<std::string, std::string>& texts, const char* name) {
  auto found = texts.find(name);
  return found == texts.end() ? kNotRecorded : found->second;
}

}  // namespace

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

void keepResumeRecord(WizardState& state, FlowUi& ui, const std::string& port) {
  withSession(state, ui, [](DeviceSession& session) { session.saveFlashSettings(); });
  std::unique_ptr<SettingsKey> key = makePlatformSettingsStore()->create();
  if (!key) return;
  setText(*key, session::kValuePort, port);
  setText(*key, session::kValueHandheld, handheldText(state.device));
  setText(*key, session::kValueImageSha256, fileSha256(state.imagePath));
}

std::string resumePortProblem(const RememberedUpdate& update, const std::string& port) {
  if (update.port.empty() || update.port == port) return {};
  return fmt::format("the interrupted update went to the handheld on {}, not {}",
                     printable(update.port), printable(port));
}

std::string resumeHandheldProblem(const RememberedUpdate& update, const DeviceIdentity& device) {
  if (update.handheld.empty() || update.handheld == handheldText(device)) return {};
  return fmt::format("the interrupted update went to another handheld ({}), not this {}",
                     printable(update.handheld), printable(handheldText(device)));
}

std::string resumeImageProblem(const RememberedUpdate& update) {
  if (update.imageSha256.empty() || update.imageSha256 == fileSha256(update.image)) return {};
  return fmt::format("the image {} changed after the update was interrupted",
                     printable(update.image));
}

void dropResumeRecord(WizardState& state, FlowUi& ui) {
  withSession(state, ui, [](DeviceSession& session) { session.deleteFlashSettings(); });
}

std::optional<RememberedUpdate> rememberedUpdate() {
  WizardState state;
  SilentUi ui;
  std::optional<std::string> image;
  withSession(state, ui, [&](DeviceSession& session) {
    if (session.loadFlashSettings() == 1 && state.rememberedImage) image = state.imagePath;
  });
  if (!image) {
    fmt::print(stderr, "vkflash: no interrupted update is recorded\n");
  } else if (InputFile file; file.open(*image) != OpenError::none) {
    fmt::print(stderr, "vkflash: error {}: the remembered image {} is gone\n",
               exitCodeOf(ErrorPage::cannotOpenImage), printable(*image));
    return std::nullopt;
  }
  if (!image) return std::nullopt;
  std::map<std::string, std::string> texts = recordTexts();
  return RememberedUpdate{*image, textOr(texts, session::kValuePort),
                          textOr(texts, session::kValueHandheld),
                          textOr(texts, session::kValueImageSha256)};
}

}  // namespace vk::cli
