// The search of the work directory for the image file.
#include "flash/language.h"
#include "flash/rom_image.h"
#include "platform/file_system.h"

namespace vk {
namespace {

constexpr std::string_view kImageSuffix = "nbf";

// Every directory is passed over, also a read-only or hidden one (attribute
// word 0x11, 0x12): opened as an image it would end the run on Error 104
// even with an image right after it.
bool countsAsFile(const DirEntry& entry) {
  return (entry.attributes & kAttributeDirectory) == 0;
}

// The name ends in "nbf" in any case; no dot is needed.
bool hasImageSuffix(const std::string& name) {
  if (name.size() < kImageSuffix.size()) return false;
  return equalsIgnoreCase(std::string_view(name).substr(name.size() - kImageSuffix.size()),
                          kImageSuffix);
}

}  // namespace

std::optional<std::string> firstImageName(const std::string& workDirectory) {
  std::optional<std::vector<DirEntry>> entries = listDirectory(workDirectory);
  if (!entries) return std::nullopt;
  for (const DirEntry& entry : *entries) {
    if (!countsAsFile(entry) || !hasImageSuffix(entry.name)) continue;
    // An image whose full path would not fit is passed over.
    if (!joinPath(workDirectory, entry.name)) continue;
    return entry.name;
  }
  return std::nullopt;
}

uint64_t imageSizeInWorkDirectory(const std::string& workDirectory) {
  std::optional<std::string> name = firstImageName(workDirectory);
  if (!name) return 0;
  std::optional<std::string> path = joinPath(workDirectory, *name);
  InputFile file;
  uint64_t size = 0;
  if (!path || file.open(*path) != OpenError::none || !file.size(&size)) return 0;
  return size;
}

bool findImageInWorkDirectory(WizardState& state, FlowUi& ui) {
  std::optional<std::string> name = firstImageName(state.workDirectory);
  std::optional<std::string> path;
  if (name) path = joinPath(state.workDirectory, *name);
  if (!path) {
    ui.showErrorPage(ErrorPage::imageNotFound);
    return false;
  }
  state.imagePath = *path;
  return true;
}

}  // namespace vk
