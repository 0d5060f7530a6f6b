// A registry key of the test's own under HKEY_CURRENT_USER that stands in
// for HKEY_CURRENT_USER itself, so the resume record under test never meets
// a real one. Values are written and checked with the system's "reg.exe".
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>
#include <string>

#include "win32/child_process.h"

namespace vk::test {

class ScratchRegistryRoot {
 public:
  ScratchRegistryRoot() {
    static int next = 0;
    relative_ =
        "Software\\VkTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++);
    RegCreateKeyExA(HKEY_CURRENT_USER, relative_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                    KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~ScratchRegistryRoot() {
    if (key_ != nullptr) RegCloseKey(key_);
    deleteTree(HKEY_CURRENT_USER, relative_);
  }
  ScratchRegistryRoot(const ScratchRegistryRoot&) = delete;
  ScratchRegistryRoot& operator=(const ScratchRegistryRoot&) = delete;

  HKEY key() const { return key_; }
  // The full name of `subkey` below the root, as reg.exe takes it.
  std::string regPath(const std::string& subkey) const {
    return "HKCU\\" + relative_ + "\\" + subkey;
  }

 private:
  static void deleteTree(HKEY parent, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    char child[256];
    DWORD chars = sizeof child;
    while (RegEnumKeyExA(key, 0, child, &chars, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS) {
      deleteTree(key, child);
      chars = sizeof child;
    }
    RegCloseKey(key);
    RegDeleteKeyA(parent, name.c_str());
  }

  std::string relative_;
  HKEY key_ = nullptr;
};

// reg.exe's view of one value: its type name and its data as printed.
struct RegValue {
  bool found = false;
  std::string type;
  std::string data;
};

inline std::string inQuotes(const std::string& text) {
  return "\"" + text + "\"";
}

// An empty `name` stands for the key's default value.
inline bool regAdd(const std::string& key, const std::string& name, const std::string& type,
                   const std::string& data) {
  const std::string value = name.empty() ? " /ve" : " /v " + inQuotes(name);
  const ChildResult result = runToEnd("reg.exe add " + inQuotes(key) + value + " /t " + type +
                                      " /d " + inQuotes(data) + " /f");
  return result.started && result.exitCode == 0;
}

inline bool regDeleteKey(const std::string& key) {
  const ChildResult result = runToEnd("reg.exe delete " + inQuotes(key) + " /f");
  return result.started && result.exitCode == 0;
}

inline bool regKeyExists(const std::string& key) {
  const ChildResult result = runToEnd("reg.exe query " + inQuotes(key));
  return result.started && result.exitCode == 0;
}

// Reads "    NAME    TYPE    DATA" from reg.exe's listing of `key`.
inline RegValue regQuery(const std::string& key, const std::string& name) {
  RegValue value;
  const ChildResult result = runToEnd("reg.exe query " + inQuotes(key) + " /v " + inQuotes(name));
  if (!result.started || result.exitCode != 0) return value;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first) || _stricmp(first.c_str(), name.c_str()) != 0) continue;
    fields >> value.type >> std::ws;
    std::getline(fields, value.data);
    value.found = true;
    break;
  }
  return value;
}

// A system key that a test changes, taken apart first and put back as it
// was (or removed, when it did not exist) when the test ends.
class RegistryKeyBackup {
 public:
  RegistryKeyBackup(std::string key, std::string file)
      : key_(std::move(key)), file_(std::move(file)) {
    DeleteFileA(file_.c_str());
    const ChildResult result =
        runToEnd("reg.exe export " + inQuotes(key_) + " " + inQuotes(file_) + " /y");
    existed_ = result.started && result.exitCode == 0;
    regDeleteKey(key_);
  }
  ~RegistryKeyBackup() {
    regDeleteKey(key_);
    if (existed_) runToEnd("reg.exe import " + inQuotes(file_));
    DeleteFileA(file_.c_str());
  }
  RegistryKeyBackup(const RegistryKeyBackup&) = delete;
  RegistryKeyBackup& operator=(const RegistryKeyBackup&) = delete;

 private:
  std::string key_;
  std::string file_;
  bool existed_ = false;
};

// A system text value that a test changes, put back when the test ends.
class RegistryTextBackup {
 public:
  RegistryTextBackup(std::string key, std::string name)
      : key_(std::move(key)), name_(std::move(name)), saved_(regQuery(key_, name_)) {}
  ~RegistryTextBackup() {
    if (saved_.found) regAdd(key_, name_, saved_.type, saved_.data);
  }
  RegistryTextBackup(const RegistryTextBackup&) = delete;
  RegistryTextBackup& operator=(const RegistryTextBackup&) = delete;
  bool saved() const { return saved_.found; }

 private:
  std::string key_;
  std::string name_;
  RegValue saved_;
};

}  // namespace vk::test
