#include "wizard/win32/documentation.h"

#include <shellapi.h>
#include <windows.h>

#include <string>

namespace vk {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

bool startDocumentationViewer(const DocumentationLaunch& launch) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = launch.program.c_str();
  info.lpParameters = launch.parameter.c_str();
  info.lpDirectory = launch.directory.c_str();
  info.nShow = SW_SHOWMAXIMIZED;
  if (!ShellExecuteExA(&info)) return false;
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  return true;
}

void reportDocumentationFailure(const DocumentationLaunch& launch) {
  const std::wstring text = L"無法啟動「" + widen(launch.program) + L"」開啟說明文件「" +
                            widen(launch.parameter) +
                            L"」。\n請確認說明文件與本程式位於同一個資料夾。";
  MessageBoxW(GetActiveWindow(), text.c_str(), L"說明文件", MB_OK | MB_ICONWARNING);
}

}  // namespace vk
