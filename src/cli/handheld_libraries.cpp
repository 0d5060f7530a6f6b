#include "cli/handheld_libraries.h"

#include <fmt/format.h>

#include <cstring>
#include <optional>

#include "operations/printable.h"
#include "operations/resume_record.h"
#include "platform/file_system.h"
#include "session/session_constants.h"

namespace vk::cli {
namespace {

struct LibraryOrigin {
  const char* library;
  const char* origin;
};

constexpr LibraryOrigin kOrigins[] = {
    {session::kDeviceDataLibrary,
     "it comes with the handheld's update package (beside the .nbf image): copy it there or name "
     "its directory with --work-dir (see the README's GetDeviceData.dll section)"},
    {session::kJumpCodeLibrary,
     "it is built with vkflash and shipped in its release folder: copy it there or name its "
     "directory with --work-dir"},
};

const char* originOf(const char* library) {
  for (const LibraryOrigin& row : kOrigins) {
    if (std::strcmp(row.library, library) == 0) return row.origin;
  }
  return "name its directory with --work-dir";
}

}  // namespace

std::string missingLibrarySentence(const std::string& directory, const char* library) {
  std::optional<std::string> path = joinPath(directory, library);
  InputFile probe;
  if (path && probe.open(*path) == OpenError::none) {
    probe.close();
    return {};
  }
  return fmt::format("{} is missing: it was looked for in {}; {}", library,
                     printable(absolutePath(directory)), originOf(library));
}

}  // namespace vk::cli
