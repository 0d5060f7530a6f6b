// Language display names and the time estimates the pages show.
#pragma once

#include <string>
#include <string_view>

#include "flash/device_identity.h"

namespace vk {

// The display-name string of a handheld language code, or kStrNotFound.
int displayNameOfCode(std::string_view code);
// The display-name string of an image's English language name, or kStrNotFound.
int displayNameOfImageLanguage(std::string_view name);

// The Ready page's estimate: the "western" texts when the handheld
// language's display name is one of the five western names.
int readyEstimateString(const std::string& deviceDisplayName, bool serialLink);

// The Progress page's estimate: the "NBT" texts only for that bootloader.
int progressEstimateString(const DeviceIdentity& device, bool serialLink);

}  // namespace vk
