// Serial-port seam: the one port to the handheld's bootloader.
//
// Contract (both platforms):
// - open() opens the named port for exclusive, overlapped (non-blocking) use
//   and configures it raw at 115200 baud, 8 data bits, no parity, one stop bit,
//   no flow control, then raises DTR and RTS where the driver allows it.
// - write() returns true only when every byte was written; a write cut off by
//   close() from another thread is a failure.
// - waitForInput() blocks until received bytes are available, the port is
//   closed, or the (scaled) time limit ends; waitForBurst() does the same
//   between bursts, with the driver's notification requests where it has
//   them.
// - readByte() and readBytes() never block.
// - purgeInput() drops the received bytes not yet read.
// - close() may be called from any thread, any number of times: it wakes every
//   pending write and wait, and releases the handle exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vk {

enum class PortStatus { ok, notFound, accessDenied, failed };

enum class InputState { ready, timeout, closed };

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual PortStatus open(const std::string& name) = 0;
  virtual bool write(const uint8_t* data, size_t count) = 0;
  virtual InputState waitForInput(uint32_t timeoutMs) = 0;
  // The reader's wait between two bursts of received bytes. Where the port
  // driver has an activity notification (Windows), this is its one wait per
  // burst, and the notification is armed again afterwards unless `rearm` is
  // false (while an erase is awaited). Elsewhere the same as waitForInput.
  virtual InputState waitForBurst(uint32_t timeoutMs, bool rearm) {
    (void)rearm;
    return waitForInput(timeoutMs);
  }
  // The end of a burst: the driver's closing request, unless `notify` is
  // false (while an erase is awaited).
  virtual void endBurst(bool notify) { (void)notify; }
  // 0..255 for a byte, kNoByte when nothing has arrived, kPortClosed when the
  // port is closed or failed.
  virtual int readByte() = 0;
  // Up to `max` received bytes into `out`, without blocking: their count (0
  // when nothing has arrived), or kPortClosed. Where the driver allows, one
  // read of it, so bulk data does not cost a call per byte.
  virtual int readBytes(uint8_t* out, size_t max) {
    size_t got = 0;
    int byte = kNoByte;
    while (got < max && (byte = readByte()) >= 0) out[got++] = static_cast<uint8_t>(byte);
    if (got == 0 && byte == kPortClosed) return kPortClosed;
    return static_cast<int>(got);
  }
  // Drops whatever has been received and not yet read, and ends a read the
  // driver still holds (a reply no longer wanted).
  virtual void purgeInput() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;

  static constexpr int kNoByte = -1;
  static constexpr int kPortClosed = -2;
};

// The platform's implementation.
std::unique_ptr<SerialPort> makeSerialPort();

// Port names tried when none are given: on Windows "COM1",
// "\\\\.\\WCEUSBSH001", "\\\\.\\WCEUSBSH002", "COM2" (the opener's order); on
// POSIX the usual USB-serial and serial device nodes that exist.
std::vector<std::string> defaultPortNames();

}  // namespace vk
