// The desktop's zone and UTC time in the platform's records, from the C
// library: the zone's bias and names, without transition dates.
#include <time.h>

#include <cstring>

#include "platform/desktop_time.h"
#include "platform/little_endian.h"

namespace vk {
namespace {

constexpr size_t kBiasOffset = 0;
constexpr size_t kStandardNameOffset = 4;
constexpr size_t kStandardBiasOffset = 84;
constexpr size_t kDaylightNameOffset = 88;
constexpr size_t kDaylightBiasOffset = 168;
constexpr size_t kZoneNameUnits = 32;
constexpr int32_t kDaylightBiasMinutes = -60;
constexpr int kSecondsPerMinute = 60;
constexpr int kFirstYear = 1900;
constexpr long kNanosPerMilli = 1000000;

void putI32(uint8_t* at, int32_t value) {
  storeU32(at, static_cast<uint32_t>(value));
}

void putName(uint8_t* at, const char* name) {
  for (size_t i = 0; name && name[i] && i + 1 < kZoneNameUnits; ++i) {
    storeU16(at + 2 * i, static_cast<uint8_t>(name[i]));
  }
}

}  // namespace

TimeZoneRecord desktopTimeZone() {
  TimeZoneRecord record{};
  tzset();
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // Bias: UTC = local time + bias, in minutes (the standard-time offset).
  long offset =
      local.tm_gmtoff - (local.tm_isdst > 0 ? -kDaylightBiasMinutes * kSecondsPerMinute : 0);
  putI32(record.data() + kBiasOffset, static_cast<int32_t>(-offset / kSecondsPerMinute));
  putName(record.data() + kStandardNameOffset, tzname[0]);
  putI32(record.data() + kStandardBiasOffset, 0);
  putName(record.data() + kDaylightNameOffset, tzname[1]);
  putI32(record.data() + kDaylightBiasOffset, daylight ? kDaylightBiasMinutes : 0);
  return record;
}

SystemTimeRecord desktopUtcTime() {
  SystemTimeRecord record{};
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm utc;
  gmtime_r(&now.tv_sec, &utc);
  const uint16_t fields[] = {
      static_cast<uint16_t>(utc.tm_year + kFirstYear),
      static_cast<uint16_t>(utc.tm_mon + 1),
      static_cast<uint16_t>(utc.tm_wday),
      static_cast<uint16_t>(utc.tm_mday),
      static_cast<uint16_t>(utc.tm_hour),
      static_cast<uint16_t>(utc.tm_min),
      static_cast<uint16_t>(utc.tm_sec),
      static_cast<uint16_t>(now.tv_nsec / kNanosPerMilli),
  };
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
    storeU16(record.data() + 2 * i, fields[i]);
  return record;
}

}  // namespace vk
