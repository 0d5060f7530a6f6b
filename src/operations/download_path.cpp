#include "operations/download_path.h"

#include <fmt/format.h>

#include "flash/rom_image.h"
#include "operations/printable.h"
#include "operations/resume_record.h"
#include "platform/file_system.h"

namespace vk {

std::optional<DownloadPath> downloadPathFor(const std::string& typed) {
  std::string full = absolutePath(typed);
  if (imagePathFits(full)) return DownloadPath{full, false};
  if (imagePathFits(typed)) return DownloadPath{typed, true};
  return std::nullopt;
}

std::string pathTooLongText() {
  return fmt::format(
      "the image path is longer than {} characters, the bound of the path the download opens "
      "and the resume record keeps: give a shorter path (run vkflash from the image's "
      "directory, or name a link to it)",
      kMaxPath - 1);
}

std::string keptAsTypedNote(const DownloadPath& path) {
  return fmt::format(
      "note: the image's full path is longer than {} characters: the resume record names it as "
      "{}, so an interrupted update is resumed with `vkflash flash --resume` from this directory "
      "(the wizard cannot resume it)",
      kMaxPath - 1, printable(path.path));
}

}  // namespace vk
