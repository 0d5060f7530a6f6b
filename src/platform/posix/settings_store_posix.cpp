// The settings key as one file under the XDG config directory. Every write
// replaces the whole file atomically: a temporary file beside it, flushed,
// then renamed over it, so a reader sees the old file or the new one, never
// half of one. A file that does not parse reads as no key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/debug_out.h"
#include "platform/settings_values.h"

namespace vk {
namespace {

constexpr const char* kAppDirectory = "vkflash";
constexpr const char* kFileName = "settings";
constexpr const char* kHandheldDirectory = "handhelds";
constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr size_t kReadChunk = 4096;

std::string defaultPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/" + kAppDirectory + "/" + kFileName;
}

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Creates each missing directory on the way to `directory`.
bool makeDirectories(const std::string& directory) {
  for (size_t at = 1; at <= directory.size(); ++at) {
    if (at != directory.size() && directory[at] != '/') continue;
    std::string part = directory.substr(0, at);
    if (mkdir(part.c_str(), kDirectoryMode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::optional<std::vector<uint8_t>> readWhole(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[kReadChunk];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || bytes.size() > kMaxSettingsDataBytes * 2) {
      close(fd);
      if (got < 0) return std::nullopt;
      return bytes;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool replaceAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, kFileMode) == 0 && writeAll(fd, bytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

std::optional<SettingsValues> load(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes = readWhole(path);
  if (!bytes) return std::nullopt;
  std::optional<SettingsValues> values = SettingsValues::parse(*bytes);
  if (!values) debugOut("the settings file is damaged; it counts as empty\r\n");
  return values;
}

class FileKey : public SettingsKey {
 public:
  FileKey(std::string path, SettingsValues values, bool writable)
      : path_(std::move(path)), values_(std::move(values)), writable_(writable) {}

  bool setValue(const std::string& name, uint32_t type, const uint8_t* data,
                uint32_t size) override {
    if (!writable_) return false;
    SettingsValues next = values_;
    next.set(name, type, data, size);
    if (!replaceAtomically(path_, next.serialize())) return false;
    values_ = std::move(next);
    return true;
  }

  uint32_t enumValue(uint32_t index, size_t nameCapacity, size_t dataCapacity,
                     SettingsValue* value) override {
    return values_.enumValue(index, nameCapacity, dataCapacity, value);
  }

 private:
  std::string path_;
  SettingsValues values_;
  bool writable_;
};

class FileSettingsStore : public SettingsStore {
 public:
  explicit FileSettingsStore(std::string path) : path_(std::move(path)) {}

  std::unique_ptr<SettingsKey> create() override {
    if (!makeDirectories(parentOf(path_))) return nullptr;
    std::optional<SettingsValues> values = load(path_);
    if (!values && !replaceAtomically(path_, SettingsValues().serialize())) return nullptr;
    return std::make_unique<FileKey>(path_, values.value_or(SettingsValues()), true);
  }

  std::unique_ptr<SettingsKey> openForRead() override {
    std::optional<SettingsValues> values = load(path_);
    if (!values) return nullptr;
    return std::make_unique<FileKey>(path_, std::move(*values), false);
  }

  bool deleteKey() override { return unlink(path_.c_str()) == 0; }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<SettingsStore> makePlatformSettingsStore(const std::string& path) {
  return std::make_unique<FileSettingsStore>(path.empty() ? defaultPath() : path);
}

std::unique_ptr<SettingsStore> makeHandheldSettingsStore(const std::string& port,
                                                         const std::string& settingsPath) {
  std::string beside = parentOf(settingsPath.empty() ? defaultPath() : settingsPath);
  return std::make_unique<FileSettingsStore>(beside + "/" + kHandheldDirectory + "/" +
                                             handheldRecordName(port));
}

}  // namespace vk
