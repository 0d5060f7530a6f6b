#include "wizard/win32/image_file_dialog.h"

#include <commdlg.h>

#include <vector>

namespace vk {

std::string filterList(const FileDialog& dialog) {
  std::string list;
  for (const FileDialog::Filter& filter : dialog.filters) {
    list += filter.name;
    list += '\0';
    list += filter.pattern;
    list += '\0';
  }
  list += '\0';
  return list;
}

std::optional<std::string> runImageFileDialog(HWND owner, const FileDialog& dialog) {
  std::vector<char> path(dialog.capacity, '\0');
  const std::string filters = filterList(dialog);
  OPENFILENAMEA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = filters.c_str();
  request.lpstrFile = path.data();
  request.nMaxFile = static_cast<DWORD>(path.size());
  request.lpstrInitialDir = dialog.initialDirectory.c_str();
  request.lpstrDefExt = dialog.defaultExtension.c_str();
  request.Flags = dialog.fileMustExist ? OFN_FILEMUSTEXIST : 0;
  if (!GetOpenFileNameA(&request)) return std::nullopt;
  return std::string(path.data());
}

}  // namespace vk
