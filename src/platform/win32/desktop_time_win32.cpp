// The desktop's zone and UTC time, straight from Windows.
#include <windows.h>

#include <cstring>

#include "platform/desktop_time.h"

namespace vk {

static_assert(sizeof(TIME_ZONE_INFORMATION) == kTimeZoneRecordBytes, "TIME_ZONE_INFORMATION");
static_assert(sizeof(SYSTEMTIME) == kSystemTimeRecordBytes, "SYSTEMTIME");

TimeZoneRecord desktopTimeZone() {
  TIME_ZONE_INFORMATION zone{};
  GetTimeZoneInformation(&zone);
  TimeZoneRecord record{};
  std::memcpy(record.data(), &zone, record.size());
  return record;
}

SystemTimeRecord desktopUtcTime() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  SystemTimeRecord record{};
  std::memcpy(record.data(), &now, record.size());
  return record;
}

}  // namespace vk
