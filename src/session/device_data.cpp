// readDeviceData: GetDeviceData run on the handheld, its reply turned into
// the handheld's identity.
#include "flash/language.h"
#include "flash/rom_image.h"
#include "session/ascii_text.h"
#include "session/device_data_reply.h"
#include "session/device_session.h"

namespace vk {
namespace {

constexpr uint32_t kKilobyteShift = 10;

}  // namespace

// The handheld could not be asked (no connection, the library missing or
// not copied, a failed invocation, a short reply): a link or file failure,
// not a handheld of another model.
int DeviceSession::deviceDataUnreadable() {
  ui_.showErrorPage(ErrorPage::noLink);
  rapi_.uninit();
  ui_.requestClose();
  return 0;
}

int DeviceSession::readDeviceData() {
  if (!rapiSucceeded(initOnce())) return deviceDataUnreadable();
  if (!copyLibrary(session::kDeviceDataLibrary)) return deviceDataUnreadable();
  std::vector<uint8_t> reply;
  RapiResult invoked = rapi_.invoke(session::widen(session::kDeviceDataLibrary),
                                    session::widen(session::kDeviceDataFunction), {}, &reply);
  if (!rapiSucceeded(invoked)) {
    rapi_.getLastError();
    return deviceDataUnreadable();
  }
  std::optional<session::DeviceDataFields> fields = session::parseDeviceDataReply(reply);
  if (!fields) return deviceDataUnreadable();

  state_.device.setRomVersion(fields->romVersion);
  state_.device.setLanguageCode(fields->languageCode);
  state_.serialLink = fields->serialLink;
  state_.device.setModelId(fields->modelId);
  if (!fields->isLumo || !equalsIgnoreCase(fields->modelId, session::kSupportedModel)) {
    // Another model: the connection is left open.
    ui_.showErrorPage(ErrorPage::invalidModel);
    ui_.requestClose();
    return 0;
  }

  const LanguageInfo* language = findLanguage(state_.device.languageCode);
  if (language && language->displayNameString != 0) {
    state_.languageDisplayString = language->displayNameString;
    std::string text = ui_.uiText(language->displayNameString);
    state_.languageDisplayName = text.empty() ? language->englishName : text;
    state_.imageSizeKB =
        static_cast<uint32_t>(imageSizeInWorkDirectory(state_.workDirectory) >> kKilobyteShift);
  }
  state_.device.flashSizeMB = fields->flashSizeMB;
  rapi_.uninit();
  return 1;
}

}  // namespace vk
