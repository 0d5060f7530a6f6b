#include "platform/posix/serial_read_result.h"

#include <cerrno>

#include "platform/serial_port.h"

namespace vk {
namespace {

// Errors after which the descriptor no longer leads to a port: a hang-up or
// an unplugged adapter (EIO, ENXIO, ENODEV) or a descriptor closed under us.
constexpr int kPortGoneErrors[] = {EIO, ENXIO, ENODEV, EBADF};

}  // namespace

int serialReadResult(ssize_t count, int error, unsigned char byte) {
  if (count == 1) return byte;
  if (count == 0) return SerialPort::kNoByte;
  for (int gone : kPortGoneErrors) {
    if (error == gone) return SerialPort::kPortClosed;
  }
  return SerialPort::kNoByte;
}

}  // namespace vk
