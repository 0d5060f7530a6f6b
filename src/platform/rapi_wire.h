// The remote-API wire protocol between a desktop and the virtual handheld
// (vkdevice-sim --rapi-port): the POSIX RemoteApi, the test rapi.dll and the
// sim all speak it, over one TCP connection per remote-API session.
//
// Frame: a 32-bit little-endian length N (1 <= N <= kMaxFrameBytes), then N
// bytes: one message code and its fields. Fields are little-endian u8/u32,
// blobs (u32 byte count, then the bytes) and UTF-16 texts (u32 unit count,
// then the units, no terminator). A reader refuses a frame whose length,
// counts or field layout do not fit exactly; the peer then drops the
// connection.
//
// Requests and their fields (a reply carries code | kReplyFlag, then
// u32 rapiError, u32 lastError, then the fields listed after the arrow):
//   init                               -> u32 result, u8 connected (1: signal the event)
//   uninit                             -> (none)
//   createFile  text path, u32 access, u32 share, u32 disposition, u32 attributes
//                                      -> u32 handle (0xFFFFFFFF on failure)
//   writeFile   u32 handle, blob data  -> u8 ok, u32 written
//   closeHandle u32 handle             -> u8 ok
//   invoke      text library, text function, blob input
//                                      -> u32 result, blob output
//   powerStatus u8 refresh             -> u8 ok, blob status (kPowerStatusBytes)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vk::wire {

constexpr size_t kLengthBytes = 4;
constexpr uint32_t kMaxFrameBytes = 64 * 1024;
constexpr uint32_t kMaxTextUnits = 512;
constexpr uint32_t kMaxBlobBytes = 32 * 1024;
constexpr uint8_t kReplyFlag = 0x80;

enum Code : uint8_t {
  kInit = 1,
  kUninit = 2,
  kCreateFile = 3,
  kWriteFile = 4,
  kCloseHandle = 5,
  kInvoke = 6,
  kPowerStatus = 7,
};

// True for the request codes above.
bool isRequestCode(uint8_t code);

// Builds one frame: the length prefix is filled in by finish().
class Writer {
 public:
  explicit Writer(uint8_t code);
  Writer& u8(uint8_t value);
  Writer& u32(uint32_t value);
  Writer& blob(const std::vector<uint8_t>& bytes);
  Writer& blob(const uint8_t* bytes, size_t count);
  Writer& text(const std::u16string& units);
  // Overwrites the u32 at `bodyOffset` (0 is the code) written earlier.
  Writer& setU32At(size_t bodyOffset, uint32_t value);
  // The whole frame, length prefix included.
  std::vector<uint8_t> finish() const;

 private:
  std::vector<uint8_t> bytes_;
};

// Reads the fields of one frame body (the bytes after the length prefix).
// Every read checks the remaining length; after the first failure all reads
// fail, so a caller checks ok() once at the end.
class Reader {
 public:
  Reader(const uint8_t* body, size_t size);
  uint8_t code() const { return code_; }
  uint8_t u8();
  uint32_t u32();
  std::vector<uint8_t> blob();
  std::u16string text();
  // True when every read fitted and the body was read to its end.
  bool complete() const { return ok_ && at_ == size_; }
  bool ok() const { return ok_; }

 private:
  bool take(size_t count);
  const uint8_t* body_;
  size_t size_;
  size_t at_ = 1;
  uint8_t code_ = 0;
  bool ok_ = true;
};

// The body length announced by a 4-byte prefix, or nothing when it is out of
// range.
std::optional<uint32_t> bodyLength(const uint8_t prefix[kLengthBytes]);

}  // namespace vk::wire
