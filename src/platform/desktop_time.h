// The desktop's time zone and current UTC time in the platform's binary
// records, as the handheld's clock library takes them.
// TIME_ZONE_INFORMATION (172 bytes): i32 Bias, 32 UTF-16 units StandardName,
// SYSTEMTIME StandardDate, i32 StandardBias, 32 units DaylightName,
// SYSTEMTIME DaylightDate, i32 DaylightBias. SYSTEMTIME (16 bytes): u16 year,
// month, day of week, day, hour, minute, second, milliseconds. Little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vk {

constexpr size_t kTimeZoneRecordBytes = 172;
constexpr size_t kSystemTimeRecordBytes = 16;

using TimeZoneRecord = std::array<uint8_t, kTimeZoneRecordBytes>;
using SystemTimeRecord = std::array<uint8_t, kSystemTimeRecordBytes>;

// Win32: GetTimeZoneInformation. POSIX: the bias and names of the local zone
// (tzset), without transition dates.
TimeZoneRecord desktopTimeZone();
// Win32: GetSystemTime. POSIX: clock_gettime(CLOCK_REALTIME) in UTC.
SystemTimeRecord desktopUtcTime();

}  // namespace vk
