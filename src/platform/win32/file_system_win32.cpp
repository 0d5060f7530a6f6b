#include <windows.h>

#include <limits>

#include "platform/file_system.h"

namespace vk {
namespace {

constexpr char kSeparator = '\\';
constexpr const char* kEverything = "*.*";
// The most one ReadFile call is asked for.
constexpr DWORD kMaxReadChunk = 1u << 30;

HANDLE asHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

bool endsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

OpenError openErrorOf(DWORD error, const std::string& path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenError::notFound;
    case ERROR_ACCESS_DENIED: {
      // Opening a directory as a file is refused the same way.
      const DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return OpenError::isDirectory;
      }
      return OpenError::accessDenied;
    }
    case ERROR_SHARING_VIOLATION:
      return OpenError::accessDenied;
    default:
      return OpenError::other;
  }
}

}  // namespace

std::optional<std::vector<DirEntry>> listDirectory(const std::string& directory) {
  const std::optional<std::string> pattern = joinPath(directory, kEverything);
  if (!pattern) return std::nullopt;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern->c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A directory without any entry (a drive's root) is empty, not unreadable.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<DirEntry>{};
    return std::nullopt;
  }
  std::vector<DirEntry> entries;
  do {
    entries.push_back(DirEntry{found.cFileName, found.dwFileAttributes});
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return entries;
}

std::optional<std::string> joinPath(const std::string& directory, const std::string& name) {
  std::string path = directory;
  if (!endsWithSeparator(path)) path += kSeparator;
  path += name;
  if (path.size() + 1 > kMaxPath) return std::nullopt;
  return path;
}

std::string currentDirectory() {
  const DWORD needed = GetCurrentDirectoryA(0, nullptr);
  if (needed == 0) return {};
  std::string buffer(needed, '\0');
  const DWORD length = GetCurrentDirectoryA(needed, buffer.data());
  if (length == 0 || length >= needed) return {};
  buffer.resize(length);
  return buffer;
}

InputFile::~InputFile() {
  close();
}

OpenError InputFile::open(const std::string& path) {
  close();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return openErrorOf(GetLastError(), path);
  handle_ = reinterpret_cast<intptr_t>(file);
  return OpenError::none;
}

void InputFile::close() {
  if (handle_ != kNoHandle) {
    CloseHandle(asHandle(handle_));
    handle_ = kNoHandle;
  }
}

bool InputFile::size(uint64_t* bytes) const {
  LARGE_INTEGER value{};
  if (handle_ == kNoHandle || !GetFileSizeEx(asHandle(handle_), &value)) return false;
  *bytes = static_cast<uint64_t>(value.QuadPart);
  return true;
}

bool InputFile::seek(uint64_t offset) {
  if (handle_ == kNoHandle ||
      offset > static_cast<uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return false;
  }
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(asHandle(handle_), distance, nullptr, FILE_BEGIN) != 0;
}

int64_t InputFile::read(void* buffer, size_t count) {
  if (handle_ == kNoHandle) return -1;
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const size_t left = count - done;
    const DWORD chunk = left < kMaxReadChunk ? static_cast<DWORD>(left) : kMaxReadChunk;
    DWORD got = 0;
    if (!ReadFile(asHandle(handle_), out + done, chunk, &got, nullptr)) return -1;
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

}  // namespace vk
