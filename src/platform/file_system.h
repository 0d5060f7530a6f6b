// File-system seam: directory enumeration in the order the file system
// returns entries, with Win32-style attribute words, and a read-only file
// opened for shared reading. posix/ and win32/ implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vk {

constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kAttributeNormal = 0x80;

// Longest path the suite handles, terminator included (MAX_PATH).
constexpr size_t kMaxPath = 260;

struct DirEntry {
  std::string name;
  uint32_t attributes = 0;
};

// Entries of `directory` (the "." and ".." entries included where the file
// system reports them), or nothing when the directory cannot be read.
std::optional<std::vector<DirEntry>> listDirectory(const std::string& directory);

// `directory`, the platform separator and `name`; nothing when the result
// would not fit kMaxPath characters including the terminator.
std::optional<std::string> joinPath(const std::string& directory, const std::string& name);

// The current directory, or an empty text.
std::string currentDirectory();

enum class OpenError { none, notFound, isDirectory, accessDenied, other };

// A file opened for shared reading.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  OpenError open(const std::string& path);
  bool isOpen() const { return handle_ != kNoHandle; }
  void close();
  // The file's full 64-bit size.
  bool size(uint64_t* bytes) const;
  bool seek(uint64_t offset);
  // Bytes read (0 at the end of the file), or -1 on a read error.
  int64_t read(void* buffer, size_t count);

 private:
  static constexpr intptr_t kNoHandle = -1;
  intptr_t handle_ = kNoHandle;
};

}  // namespace vk
