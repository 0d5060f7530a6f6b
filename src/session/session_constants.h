// Names, sizes and nominal times of the device session, as data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk::session {

// Nominal pauses and waits (milliseconds, scaled by platform/clock.h).
constexpr uint32_t kConnectionWaitMs = 3000;
constexpr uint32_t kInitRetryPauseMs = 2000;
constexpr int kInitAttempts = 5;
constexpr uint32_t kStopActiveSyncPauseMs = 1000;
constexpr uint32_t kWindowsPauseMs = 500;
constexpr uint32_t kPowerPollMs = 100;

// ActiveSync 3.5 or later: Major x 10 + Minor.
constexpr uint32_t kMinActiveSyncVersion = 35;

// ActiveSync's processes and windows.
constexpr const char* kConnectionManagerImage = "wcesmgr.exe";
constexpr const char* kCommunicationImage = "wcescomm.exe";
constexpr const char* kManagerWindowTitle = "DccMan";
constexpr const char* kThunkWindowTitle = "WCES Manager Thunk Window";

// Libraries run on the handheld, copied from the work directory to \Windows.
constexpr const char* kDeviceDataLibrary = "GetDeviceData.dll";
constexpr const char* kDeviceDataFunction = "GetDeviceData";
constexpr const char* kClockLibrary = "SetSystemTime.dll";
constexpr const char* kClockFunction = "SetSysTime";
constexpr const char* kJumpCodeLibrary = "VkOrb_WriteJumpCode.dll";
constexpr const char* kJumpCodeFunction = "WriteArea";
constexpr const char* kHandheldDirectory = "\\Windows\\";

// copyFileToDevice moves the file in blocks of this many bytes.
constexpr size_t kCopyBlockBytes = 256;

// Invocation inputs.
constexpr size_t kWriteAreaInputBytes = 76;
// SetSysTime: the desktop's TIME_ZONE_INFORMATION (172 bytes), then its UTC
// SYSTEMTIME (16 bytes).
constexpr size_t kSetSysTimeInputBytes = 188;

// The model this suite updates.
constexpr const char* kSupportedModel = "Zq Lumo q7150";

}  // namespace vk::session
