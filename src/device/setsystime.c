/* SetSystemTime: sets the handheld's time zone and clock from the record
 * the desktop sends. */
#include "setsystime.h"

/* Little-endian readers over the unaligned input (the handheld's ARMv4
 * processor cannot load a word from an odd address). */
static WORD read16(const BYTE* at) {
  return (WORD)(at[0] | (at[1] << 8));
}

static LONG read32(const BYTE* at) {
  uint32_t value =
      (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24);
  return (LONG)(int32_t)value;
}

enum { kSystemTimeFields = 8, kWordBytes = 2, kLongBytes = 4 };

static const BYTE* readSystemTime(const BYTE* at, SYSTEMTIME* out) {
  WORD fields[kSystemTimeFields];
  for (int i = 0; i < kSystemTimeFields; ++i) fields[i] = read16(at + kWordBytes * i);
  out->wYear = fields[0];
  out->wMonth = fields[1];
  out->wDayOfWeek = fields[2];
  out->wDay = fields[3];
  out->wHour = fields[4];
  out->wMinute = fields[5];
  out->wSecond = fields[6];
  out->wMilliseconds = fields[7];
  return at + kClockUtcTimeBytes;
}

static const BYTE* readName(const BYTE* at, WCHAR* out) {
  for (int i = 0; i < kTimeZoneNameUnits; ++i) out[i] = read16(at + kWordBytes * i);
  return at + kWordBytes * kTimeZoneNameUnits;
}

static void readTimeZone(const BYTE* at, TIME_ZONE_INFORMATION* out) {
  out->Bias = read32(at);
  at = readName(at + kLongBytes, out->StandardName);
  at = readSystemTime(at, &out->StandardDate);
  out->StandardBias = read32(at);
  at = readName(at + kLongBytes, out->DaylightName);
  at = readSystemTime(at, &out->DaylightDate);
  out->DaylightBias = read32(at);
}

HRESULT SetSysTime(DWORD inputSize, BYTE* input, DWORD* outputSize, BYTE** output, void* stream) {
  (void)outputSize;
  (void)output;
  (void)stream;
  if (input == 0 || inputSize < kClockInputBytes) {
    OutputDebugStringW(u"\r\n SetSysTime: no 188-byte time record, the clock is unchanged\r\n");
    return CLOCK_RESULT_BAD_INPUT;
  }
  TIME_ZONE_INFORMATION zone;
  SYSTEMTIME utc;
  readTimeZone(input + kClockTimeZoneOffset, &zone);
  readSystemTime(input + kClockUtcTimeOffset, &utc);

  HRESULT result = CLOCK_RESULT_SET;
  if (!SetTimeZoneInformation(&zone)) {
    OutputDebugStringW(u"\r\n SetSysTime: the time zone was refused\r\n");
    result = CLOCK_RESULT_NOT_SET;
  }
  if (!SetSystemTime(&utc)) {
    OutputDebugStringW(u"\r\n SetSysTime: the time was refused\r\n");
    result = CLOCK_RESULT_NOT_SET;
  }
  return result;
}

BOOL WINAPI ClockLibraryMain(HANDLE instance, DWORD reason, void* reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1;
}
