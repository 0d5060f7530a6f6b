// The path the download opens the image by. The design bounds it (kMaxPath,
// terminator included): the wizard keeps it in a buffer of that size and the
// resume record stores it. The full path is taken when it fits; else the
// path as typed (relative to the current directory, which the run does not
// leave), so a short name in a deep directory is still written.
#pragma once

#include <optional>
#include <string>

namespace vk {

struct DownloadPath {
  std::string path;      // what the engine opens and the resume record keeps
  bool asTyped = false;  // the full path did not fit: the typed one is kept
};

// Nothing when neither the full path nor the typed one fits the bound.
std::optional<DownloadPath> downloadPathFor(const std::string& typed);

// Why an image path cannot be written, for its error line.
std::string pathTooLongText();

// The note for a path kept as typed: the record names it relative to here.
std::string keptAsTypedNote(const DownloadPath& path);

}  // namespace vk
