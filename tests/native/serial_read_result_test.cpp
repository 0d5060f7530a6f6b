// One read of the serial port: only a closed or vanished port ends the
// reader; a transient failure adds nothing and the reader goes on.
#include "platform/posix/serial_read_result.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/serial_port.h"

namespace vk {
namespace {

struct ReadCase {
  const char* name;
  ssize_t count;
  int error;
  int expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class SerialReadResults : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SerialReadResults, EndTheLinkOnlyWhenThePortIsGone) {
  constexpr unsigned char kByte = 0xA5;
  EXPECT_EQ(serialReadResult(GetParam().count, GetParam().error, kByte), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Posix, SerialReadResults,
    ::testing::Values(ReadCase{"OneByte", 1, 0, 0xA5},
                      ReadCase{"NothingArrived", 0, 0, SerialPort::kNoByte},
                      ReadCase{"Interrupted", -1, EINTR, SerialPort::kNoByte},
                      ReadCase{"WouldBlock", -1, EAGAIN, SerialPort::kNoByte},
                      ReadCase{"Overrun", -1, EOVERFLOW, SerialPort::kNoByte},
                      ReadCase{"HungUp", -1, EIO, SerialPort::kPortClosed},
                      ReadCase{"Unplugged", -1, ENXIO, SerialPort::kPortClosed},
                      ReadCase{"NoDevice", -1, ENODEV, SerialPort::kPortClosed},
                      ReadCase{"ClosedDescriptor", -1, EBADF, SerialPort::kPortClosed}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vk
