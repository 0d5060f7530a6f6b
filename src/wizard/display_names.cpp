#include "wizard/display_names.h"

#include <array>

#include "flash/language.h"
#include "wizard/string_ids.h"

namespace vk {
namespace {

constexpr std::array<std::string_view, 5> kWesternNames = {"English", "French", "German", "Italian",
                                                           "Spanish"};
constexpr std::string_view kNbtBootloader = "NBT";

struct EstimatePair {
  int serial;
  int usb;
};

constexpr EstimatePair kReadyWestern = {kStrReadyEstimateWesternSerial,
                                        kStrReadyEstimateWesternUsb};
constexpr EstimatePair kReadyOther = {kStrReadyEstimateSerial, kStrReadyEstimateUsb};
constexpr EstimatePair kProgressNbt = {kStrProgressEstimateNbtSerial, kStrProgressEstimateNbtUsb};
constexpr EstimatePair kProgressOther = {kStrProgressEstimateSerial, kStrProgressEstimateUsb};

int pick(const EstimatePair& pair, bool serialLink) {
  return serialLink ? pair.serial : pair.usb;
}

}  // namespace

int displayNameOfCode(std::string_view code) {
  const LanguageInfo* row = findLanguage(code);
  return row ? row->displayNameString : kStrNotFound;
}

int displayNameOfImageLanguage(std::string_view name) {
  for (const LanguageInfo& row : kLanguages) {
    if (equalsIgnoreCase(row.englishName, name)) return row.displayNameString;
  }
  return kStrNotFound;
}

int readyEstimateString(const std::string& deviceDisplayName, bool serialLink) {
  for (std::string_view western : kWesternNames) {
    if (equalsIgnoreCase(western, deviceDisplayName)) return pick(kReadyWestern, serialLink);
  }
  return pick(kReadyOther, serialLink);
}

int progressEstimateString(const DeviceIdentity& device, bool serialLink) {
  bool nbt = device.bootloaderKind == kNbtBootloader;
  return pick(nbt ? kProgressNbt : kProgressOther, serialLink);
}

}  // namespace vk
