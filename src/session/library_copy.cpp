// Copying a library from the work directory to the handheld's \Windows.
#include "platform/file_system.h"
#include "session/ascii_text.h"
#include "session/device_session.h"

namespace vk {
namespace {

// Closes the handheld file on every way out of the copy.
class RemoteFile {
 public:
  RemoteFile(RemoteApi& rapi, RemoteHandle handle) : rapi_(rapi), handle_(handle) {}
  ~RemoteFile() { rapi_.closeHandle(handle_); }
  RemoteFile(const RemoteFile&) = delete;
  RemoteFile& operator=(const RemoteFile&) = delete;

 private:
  RemoteApi& rapi_;
  RemoteHandle handle_;
};

}  // namespace

int DeviceSession::copyFileToDevice(const std::string& desktopPath,
                                    const std::u16string& handheldPath) {
  if (handheldPath.size() >= kMaxRemotePathUnits) return 0;
  InputFile source;
  if (source.open(desktopPath) != OpenError::none) return 0;
  RemoteHandle target = rapi_.createFile(handheldPath, kGenericWrite, kFileShareRead, kCreateAlways,
                                         kFileAttributeNormal);
  if (target == kInvalidRemoteHandle) {
    // A library already there and in use counts as copied.
    return rapi_.rapiGetError() == kErrorAlreadyExists ? 1 : 0;
  }
  RemoteFile closer(rapi_, target);
  uint8_t block[session::kCopyBlockBytes];
  for (;;) {
    int64_t got = source.read(block, sizeof block);
    if (got < 0) return 0;
    uint32_t count = static_cast<uint32_t>(got);
    uint32_t written = 0;
    // The block counts only when every byte of it was written.
    if (!rapi_.writeFile(target, block, count, &written) || written != count) return 0;
    if (count == 0) return 1;
  }
}

int DeviceSession::copyLibrary(const char* library) {
  std::optional<std::string> desktopPath = joinPath(state_.workDirectory, library);
  if (!desktopPath) return 0;
  std::string handheldPath = std::string(session::kHandheldDirectory) + library;
  return copyFileToDevice(*desktopPath, session::widen(handheldPath));
}

}  // namespace vk
