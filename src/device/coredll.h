/* The handheld's core library as the handheld libraries see it: the few
 * types they need and the functions they import (by ordinal, see the module
 * definitions next to this file). Characters are UTF-16 code units on every
 * build, so the same source behaves the same on the handheld and on a
 * desktop test build. */
#ifndef VK_DEVICE_COREDLL_H
#define VK_DEVICE_COREDLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t WCHAR;
typedef unsigned long DWORD;
typedef int BOOL;
typedef int HRESULT;
typedef uint8_t BYTE;
typedef void* HANDLE;
typedef long LONG;
typedef uint16_t WORD;

/* The platform's SYSTEMTIME: eight 16-bit fields, 16 bytes. */
typedef struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME;

enum { kTimeZoneNameUnits = 32 };

/* The platform's TIME_ZONE_INFORMATION: 172 bytes on the handheld. */
typedef struct TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[kTimeZoneNameUnits];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[kTimeZoneNameUnits];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION;

#define WINAPI

/* Ordinal 557. */
BOOL WINAPI KernelIoControl(DWORD ioControlCode, void* inBuf, DWORD inBufSize, void* outBuf,
                            DWORD outBufSize, DWORD* bytesReturned);
/* Ordinal 496. */
void WINAPI Sleep(DWORD milliseconds);
/* Ordinal 541. */
void WINAPI OutputDebugStringW(const WCHAR* text);
/* Ordinal 56: formats %d, %lu and %ls (and more on the handheld). */
int wsprintfW(WCHAR* buffer, const WCHAR* format, ...);
/* Ordinal 516. */
DWORD WINAPI GetLastError(void);
/* Ordinal 26: sets the clock from a time in UTC. */
BOOL WINAPI SetSystemTime(const SYSTEMTIME* utcTime);
/* Ordinal 28: sets the time zone (bias, names, daylight saving dates). */
BOOL WINAPI SetTimeZoneInformation(const TIME_ZONE_INFORMATION* timeZone);

#ifdef __cplusplus
}
#endif

#endif
