// The numbered failures the user meets: error pages in the wizard, the same
// numbers as exit codes of vkflash.
#pragma once

namespace vk {

enum class ErrorPage : int {
  none = 0,
  incompatibleImage = 100,  // model or language differs
  noLink = 101,             // no bootloader answered
  checksum = 102,
  imageNotFound = 103,
  cannotOpenImage = 104,
  imageTooLarge = 110,
  updateFailed = 113,
  activeSyncVersion = 115,  // ActiveSync missing or older than 3.5
  identityInvalid = 116,
  invalidModel = 117,  // the handheld is not the supported model
};

inline int exitCodeOf(ErrorPage page) {
  return static_cast<int>(page);
}

}  // namespace vk
