/*
 * Checks that applyLinkSettings writes the link's fields into a DCB and leaves every other field
 * unchanged. The parameterised fixture fills the whole structure with 0x00 or with 0xFF, so a
 * field left untouched by mistake shows its fill value, and a write to the wrong field shows up in
 * the second test.
 */
#include "platform/win32/serial_settings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vk {
namespace {

// Starting from a port whose every field is clear and from one whose every
// bit is set, the link's fields take their values and nothing else moves.
class Win32LinkSettings : public testing::TestWithParam<int> {
 protected:
  DCB before() const {
    DCB dcb;
    std::memset(&dcb, GetParam(), sizeof dcb);
    // DCBlength is set again after the fill, so both starting states carry the true structure
    // size.
    dcb.DCBlength = sizeof dcb;
    return dcb;
  }
};

TEST_P(Win32LinkSettings, SetsTheLinkFields) {
  DCB dcb = before();
  applyLinkSettings(&dcb);
  EXPECT_EQ(dcb.BaudRate, 115200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.fBinary, 1u);
  // fParity is expected to be 1 even though Parity is NOPARITY.
  EXPECT_EQ(dcb.fParity, 1u);
  EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);
  EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
  EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  EXPECT_EQ(dcb.fDsrSensitivity, 0u);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.fInX, 0u);
  EXPECT_EQ(dcb.fErrorChar, 0u);
  EXPECT_EQ(dcb.fNull, 0u);
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
  EXPECT_EQ(dcb.fAbortOnError, 0u);
}

TEST_P(Win32LinkSettings, KeepsEveryOtherField) {
  const DCB original = before();
  DCB dcb = original;
  applyLinkSettings(&dcb);
  EXPECT_EQ(dcb.DCBlength, original.DCBlength);
  EXPECT_EQ(dcb.fDummy2, original.fDummy2);
  EXPECT_EQ(dcb.wReserved, original.wReserved);
  EXPECT_EQ(dcb.XonLim, original.XonLim);
  EXPECT_EQ(dcb.XoffLim, original.XoffLim);
  EXPECT_EQ(dcb.XonChar, original.XonChar);
  EXPECT_EQ(dcb.XoffChar, original.XoffChar);
  EXPECT_EQ(dcb.ErrorChar, original.ErrorChar);
  EXPECT_EQ(dcb.EofChar, original.EofChar);
  EXPECT_EQ(dcb.EvtChar, original.EvtChar);
  EXPECT_EQ(dcb.wReserved1, original.wReserved1);
}

// 0x00 clears every bit and 0xFF sets every bit before the call.
INSTANTIATE_TEST_SUITE_P(FromClearAndFromSet, Win32LinkSettings, testing::Values(0x00, 0xFF));

}  // namespace
}  // namespace vk
