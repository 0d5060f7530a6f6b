// The bootloader link's port settings, applied to the port's current DCB.
#pragma once

#include <windows.h>

namespace vk {

constexpr DWORD kLinkBaudRate = 115200;
constexpr BYTE kLinkDataBits = 8;

// 115200 baud, 8 data bits, no parity, one stop bit, binary mode, the
// parity-check flag on, transmission continuing after XOFF, no flow control
// of any kind, DTR and RTS control disabled, no error-character replacement,
// no null stripping, no abort on error. Every other field keeps its value.
void applyLinkSettings(DCB* dcb);

}  // namespace vk
