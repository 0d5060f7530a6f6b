// What each page shows: its texts by control ID (from the loaded strings and
// the flow's values), its title font, coloured controls and buttons.
#pragma once

#include <cstdint>
#include <string>

#include "flash/device_identity.h"
#include "ui/page_host.h"
#include "wizard/ui_strings.h"

namespace vk {

// One side's model, version and language lines; languageString is
// kStrNotFound when the language has no display name.
struct IdentityLines {
  std::string model;
  std::string version;
  int languageString = 0;
};

class PageContents {
 public:
  explicit PageContents(const UiStrings& strings) : strings_(strings) {}

  PageContent welcome() const;
  PageContent preparation() const;
  // `languageName` is the display name stored by the device-data query.
  PageContent deviceInfo(const DeviceIdentity& device, const std::string& languageName) const;
  PageContent confirm(const IdentityLines& device, const IdentityLines& image,
                      bool backEnabled) const;
  PageContent ready(int estimateString) const;
  PageContent powerWarning() const;
  PageContent waitBox() const;
  PageContent progress(int estimateString) const;
  PageContent completion() const;

  // Error pages without values of their own (101 to 117).
  ErrorPageContent error(int number) const;
  // Error 100: both identities side by side, the differing pairs on red.
  ErrorPageContent incompatibleImage(const IdentityLines& device, const IdentityLines& image,
                                     bool modelMismatch, bool languageMismatch) const;
  // Error 110: the image's whole megabytes against the flash size.
  ErrorPageContent imageTooLarge(uint32_t imageSizeKB, uint32_t flashSizeMB) const;

  const std::string& text(int id) const { return strings_.text(id); }

 private:
  const UiStrings& strings_;
};

}  // namespace vk
