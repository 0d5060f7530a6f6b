// A fresh directory under the Windows temporary folder, removed with what
// the test put in it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vk::test {

class ScratchDirectory {
 public:
  // Process id plus a per-process counter keep paths distinct across test processes and across
  // directories within one process; GetTempPathA's result already ends in a backslash.
  ScratchDirectory() {
    char base[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, base);
    path_ = std::string(base, length) + "vktest-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(counter()++);
    // valid_ stays false when creation fails, and tests check it before relying on the directory.
    valid_ = CreateDirectoryA(path_.c_str(), nullptr) != 0;
  }
  ~ScratchDirectory() {
    // Walks in reverse so entries inside a subdirectory go before the subdirectory itself;
    // resetting attributes lets read-only files be deleted, and a directory that DeleteFileA
    // refuses is removed instead.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      SetFileAttributesA(it->c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFileA(it->c_str())) RemoveDirectoryA(it->c_str());
    }
    RemoveDirectoryA(path_.c_str());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  bool valid() const { return valid_; }
  const std::string& path() const { return path_; }
  std::string pathOf(const std::string& name) const { return path_ + "\\" + name; }

  bool addFile(const std::string& name, const std::string& content = {}) {
    // CREATE_NEW fails when the name already exists, so nothing is overwritten.
    HANDLE file = CreateFileA(pathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Recorded before writing, so the file is still removed when the write below fails.
    created_.push_back(pathOf(name));
    DWORD written = 0;
    const bool ok =
        content.empty() ||
        (WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
         written == content.size());
    CloseHandle(file);
    return ok;
  }

  bool addCopy(const std::string& name, const std::string& source) {
    // TRUE makes the copy fail rather than overwrite an existing file.
    if (!CopyFileA(source.c_str(), pathOf(name).c_str(), TRUE)) return false;
    created_.push_back(pathOf(name));
    return true;
  }

  bool addDirectory(const std::string& name) {
    if (!CreateDirectoryA(pathOf(name).c_str(), nullptr)) return false;
    created_.push_back(pathOf(name));
    return true;
  }

 private:
  // A function-local static, so the counter is shared by every ScratchDirectory in the process.
  static int& counter() {
    static int next = 0;
    return next;
  }

  std::string path_;
  bool valid_ = false;
  std::vector<std::string> created_;
};

}  // namespace vk::test
