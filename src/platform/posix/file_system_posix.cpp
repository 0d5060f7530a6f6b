#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/file_system.h"

namespace vk {
namespace {

// As Windows reports them: a directory or an archive file, read-only
// whichever has no write permission at all.
uint32_t attributesOf(const struct stat& st) {
  uint32_t attributes = S_ISDIR(st.st_mode) ? kAttributeDirectory : kAttributeArchive;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttributeReadOnly;
  return attributes;
}

}  // namespace

std::optional<std::vector<DirEntry>> listDirectory(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<DirEntry> entries;
  while (const dirent* entry = readdir(dir)) {
    DirEntry item{entry->d_name, kAttributeNormal};
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) == 0) item.attributes = attributesOf(st);
    entries.push_back(std::move(item));
  }
  closedir(dir);
  return entries;
}

std::optional<std::string> joinPath(const std::string& directory, const std::string& name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  if (path.size() + 1 > kMaxPath) return std::nullopt;
  return path;
}

std::string currentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return {};
  return buffer;
}

InputFile::~InputFile() {
  close();
}

OpenError InputFile::open(const std::string& path) {
  close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
        return OpenError::notFound;
      case EACCES:
      case EPERM:
        return OpenError::accessDenied;
      default:
        return OpenError::other;
    }
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return OpenError::isDirectory;
  }
  handle_ = fd;
  return OpenError::none;
}

void InputFile::close() {
  if (handle_ != kNoHandle) {
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
  }
}

bool InputFile::size(uint64_t* bytes) const {
  struct stat st {};
  if (handle_ == kNoHandle || fstat(static_cast<int>(handle_), &st) != 0) return false;
  *bytes = static_cast<uint64_t>(st.st_size);
  return true;
}

bool InputFile::seek(uint64_t offset) {
  if (handle_ == kNoHandle) return false;
  return lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) ==
         static_cast<off_t>(offset);
}

int64_t InputFile::read(void* buffer, size_t count) {
  if (handle_ == kNoHandle) return -1;
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t got = ::read(static_cast<int>(handle_), out + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

}  // namespace vk
