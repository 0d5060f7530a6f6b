// Stands in for VkUpgradeUt.exe where the patch tool starts it: records its
// start as one line, "started" and its command line, in "VkUpgradeUt.started"
// of its current directory, and ends.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string line = std::string("started ") + GetCommandLineA() + "\r\n";
  HANDLE record = CreateFileA("VkUpgradeUt.started", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (record == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(record, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(record);
  return 0;
}
