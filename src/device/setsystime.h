/* The clock library's export and its input record. */
#ifndef VK_DEVICE_SETSYSTIME_H
#define VK_DEVICE_SETSYSTIME_H

#include "coredll.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The input the desktop sends, little-endian and without alignment: the
 * desktop's TIME_ZONE_INFORMATION (172 bytes) followed by its current time
 * in UTC as a SYSTEMTIME (16 bytes). Longer input is read up to here. */
enum {
  kClockTimeZoneOffset = 0,
  kClockTimeZoneBytes = 172,
  kClockUtcTimeOffset = 172,
  kClockUtcTimeBytes = 16,
  kClockInputBytes = 188
};

#if UINTPTR_MAX == 0xFFFFFFFFu && !defined(__cplusplus)
_Static_assert(sizeof(TIME_ZONE_INFORMATION) == kClockTimeZoneBytes,
               "TIME_ZONE_INFORMATION is 172 bytes on the handheld");
_Static_assert(sizeof(SYSTEMTIME) == kClockUtcTimeBytes, "SYSTEMTIME is 16 bytes");
#endif

/* The results of SetSysTime (the desktop does not examine them). */
#define CLOCK_RESULT_SET ((HRESULT)0)
#define CLOCK_RESULT_NOT_SET ((HRESULT)0x80004005u)   /* a core-library call failed */
#define CLOCK_RESULT_BAD_INPUT ((HRESULT)0x80070057u) /* no 188-byte record: nothing set */

/* Run through the remote API: applies the record's time zone, then its UTC
 * time; writes no output. When the time zone is refused the time is still
 * set (a UTC time does not depend on the zone). */
HRESULT SetSysTime(DWORD inputSize, BYTE* input, DWORD* outputSize, BYTE** output, void* stream);

/* Entry point: nothing to do at load or unload. */
BOOL WINAPI ClockLibraryMain(HANDLE instance, DWORD reason, void* reserved);

#ifdef __cplusplus
}
#endif

#endif
