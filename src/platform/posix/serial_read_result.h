// What one non-blocking read of the serial port means for the reader.
#pragma once

#include <sys/types.h>

namespace vk {

// The result of ::read() of one byte (`count` bytes read, `error` its errno
// when it failed): the byte (0..255), SerialPort::kNoByte when the read added
// nothing (nothing arrived, or a transient failure such as EINTR or EAGAIN),
// or SerialPort::kPortClosed only when the port is closed or has vanished.
int serialReadResult(ssize_t count, int error, unsigned char byte);

}  // namespace vk
