#include "patch/block_receive_modes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/debug_out.h"

namespace vk {

using namespace patch;

// How one mode reads: how many bytes follow the mark, whether it reads one
// byte per pass throughout (with the early pauses and the debug echo) or
// takes what has arrived once the mark is seen, and its log text when the
// data is in.
struct BlockReceiveModes::Shape {
  enum class Kind { usbBlock, chunk, logo };
  Kind kind;
  size_t count;
  bool bytewise;
  const char* doneText;
};

namespace {

using Shape = BlockReceiveModes::Shape;

constexpr Shape kUsbBlock{Shape::Kind::usbBlock, kBlockBytes, true, "OK5"};
constexpr Shape kChunk{Shape::Kind::chunk, kChunkBytes, false, "ok7"};
constexpr Shape kLogo{Shape::Kind::logo, kLogoBytes, true, "OK6"};
constexpr std::string_view kEndToken = "JEXE";

// The pauses between single-byte reads, kept against a running schedule
// that starts with the mode: the system oversleeps every short pause a
// little, which would otherwise add up over 16384 reads. A read that comes
// late (after an oversleep or a wait for input) is followed by the next one
// without a pause until the schedule is met again; by then the bytes are
// already waiting in the port.
class ReadSchedule {
 public:
  void pause(uint32_t ms) {
    due_ += scaled(ms);
    std::this_thread::sleep_until(due_);
  }

 private:
  std::chrono::steady_clock::time_point due_ = std::chrono::steady_clock::now();
};

bool earlyPause(uint32_t reads) {
  return reads < kEarlyReads || reads == kMidBlockPauseRead || reads == kMidBlockPauseRead + 1;
}

// Reads the four bytes after the counted data; true when they are "JEXE".
bool endTokenFollows(SerialPort& port) {
  std::string token;
  while (token.size() < kEndToken.size()) {
    int byte = port.readByte();
    if (byte == SerialPort::kPortClosed) return false;
    if (byte >= 0) {
      token.push_back(static_cast<char>(byte));
      continue;
    }
    if (port.waitForInput(kEndTokenLimitMs) != InputState::ready) return false;
  }
  return token == kEndToken;
}

}  // namespace

ReceiveMode::Result BlockReceiveModes::receive(SerialPort& port) {
  if (fastRead_) {
    Result fast = fastRead_->receive(port);
    if (fast != Result::notMine) return fast;
  }
  if (state_.blockReadMode) return collect(port, state_.serialLink ? kChunk : kUsbBlock);
  if (state_.logoReadMode) return collect(port, kLogo);
  return Result::notMine;
}

ReceiveMode::Result BlockReceiveModes::collect(SerialPort& port, const Shape& shape) {
  std::vector<uint8_t>& target =
      shape.kind == Shape::Kind::logo ? state_.logoBlock : state_.blockImage;
  sleepMs(kModeStartPauseMs);
  std::string tail;  // the last bytes before the mark
  const std::string echo = state_.awaitedEcho.get();
  bool echoed = echo.empty();
  bool marked = false;
  size_t collected = 0;
  uint32_t reads = 0;
  ReadSchedule schedule;
  while (collected < shape.count) {
    schedule.pause(kModeReadPauseMs);
    bool bulk = marked && !shape.bytewise;
    size_t want = bulk ? shape.count - collected : 1;
    size_t got = 0;
    while (got < want) {
      int byte = port.readByte();
      if (byte == SerialPort::kPortClosed) return Result::portClosed;
      if (byte < 0) break;
      ++got;
      if (marked) {
        target[collected++] = static_cast<uint8_t>(byte);
        continue;
      }
      tail.push_back(static_cast<char>(byte));
      if (!echoed) {
        // Nothing counts before the echo of this read's own request.
        if (tail.size() > echo.size()) tail.erase(0, 1);
        echoed = tail == echo;
        if (echoed) tail.clear();
        continue;
      }
      if (tail.size() > kBlockMark.size()) tail.erase(0, 1);
      if (tail == kBlockMark) {
        marked = true;
        std::fill(target.begin(), target.end(), 0);
        reads = 0;
        state_.log.logPatchStep("Compare OK");
        sleepMs(kMarkFoundPauseMs);
        break;
      }
    }
    if (got == 0) {
      // A silence this long ends the mode unsignalled: the repair's wait
      // runs out and nothing is erased.
      InputState input = port.waitForInput(kModeSilenceLimitMs);
      if (input == InputState::closed) return Result::portClosed;
      if (input == InputState::timeout) break;
      continue;
    }
    if (shape.bytewise) {
      debugOut("\r\nReceive from bootloader=");
      if (earlyPause(reads)) schedule.pause(kEarlyReadPauseMs);
    }
    ++reads;
  }
  if (collected < shape.count) return Result::received;  // nothing signalled: the wait runs out
  state_.blockFramed = endTokenFollows(port);
  // Disarmed at the end of the count: what follows the end token (a line
  // end, the next echo) goes to the line reception.
  if (shape.kind == Shape::Kind::logo) {
    state_.logoReadMode = false;
  } else {
    state_.blockReadMode = false;
  }
  sleepMs(kBlockDonePauseMs);
  if (shape.kind == Shape::Kind::usbBlock) sleepMs(kBlockDonePauseMs);
  state_.log.logPatchStep(shape.doneText);
  state_.fixLangErrEvent.set();
  return Result::received;
}

}  // namespace vk
