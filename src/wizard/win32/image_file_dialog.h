// The system's open-file dialog for choosing a ROM image.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "ui/page_host.h"

namespace vk {

// The chosen path, or nothing when the user cancelled.
std::optional<std::string> runImageFileDialog(HWND owner, const FileDialog& dialog);

// The filter list of the dialog: name and pattern pairs, each ended by a
// zero byte, and one more zero byte at the end.
std::string filterList(const FileDialog& dialog);

}  // namespace vk
