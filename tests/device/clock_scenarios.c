#include "clock_scenarios.h"

#include <stdio.h>
#include <string.h>

/* The record is laid out here byte by byte from the platform's documented
 * field order, independently of the library's reader. A zone with distinct
 * values in every field (Newfoundland: 3 h 30 min behind UTC, an hour of
 * daylight saving) shows a swapped or shifted field in the transcript. */
enum {
  kRecordBytes = 188,
  kSpareBytes = 64,
  kNameUnits = 32,
  kDllProcessAttach = 1,
  kDllProcessDetach = 0
};

static const uint32_t kOutputSizeSentinel = 0x5EA1AB1Eu;

#define APPLIED \
  { {0, 0, 0}, 0, 1, 1 }
#define ZONE_REFUSED \
  { {0, 0, 0}, 0, 0, 1 }
#define TIME_REFUSED \
  { {0, 0, 0}, 0, 1, 0 }

const ClockScenario kClockScenarios[] = {
    {"clock_applied", "clock_applied.txt", APPLIED, kClockRecord},
    {"clock_applied_odd_start", "clock_applied.txt", APPLIED, kClockRecordOddStart},
    {"clock_applied_longer_input", "clock_applied.txt", APPLIED, kClockRecordLonger},
    {"clock_zone_refused", "clock_zone_refused.txt", ZONE_REFUSED, kClockRecord},
    {"clock_time_refused", "clock_time_refused.txt", TIME_REFUSED, kClockRecord},
    {"clock_short_input", "clock_no_record.txt", APPLIED, kClockRecordShort},
    {"clock_no_input", "clock_no_record.txt", APPLIED, kClockNoInput},
};
const size_t kClockScenarioCount = sizeof(kClockScenarios) / sizeof(kClockScenarios[0]);

const ClockScenario* findClockScenario(const char* name) {
  for (size_t i = 0; i < kClockScenarioCount; ++i) {
    if (strcmp(kClockScenarios[i].name, name) == 0) return &kClockScenarios[i];
  }
  return NULL;
}

static uint8_t buffer[1 + kRecordBytes + kSpareBytes];

static uint8_t* put16(uint8_t* at, unsigned value) {
  at[0] = (uint8_t)value;
  at[1] = (uint8_t)(value >> 8);
  return at + 2;
}

static uint8_t* put32(uint8_t* at, long value) {
  uint32_t v = (uint32_t)value;
  for (int i = 0; i < 4; ++i) at[i] = (uint8_t)(v >> (8 * i));
  return at + 4;
}

static uint8_t* putName(uint8_t* at, const char* name) {
  for (int i = 0; i < kNameUnits; ++i) {
    at = put16(at, i < (int)strlen(name) ? (unsigned char)name[i] : 0);
  }
  return at;
}

/* year, month, day of week, day, hour, minute, second, milliseconds */
static uint8_t* putTime(uint8_t* at, const unsigned fields[8]) {
  for (int i = 0; i < 8; ++i) at = put16(at, fields[i]);
  return at;
}

static const unsigned kStandardFrom[8] = {0, 11, 0, 1, 2, 0, 0, 0};
static const unsigned kDaylightFrom[8] = {0, 3, 0, 2, 2, 0, 0, 0};
static const unsigned kUtcNow[8] = {2026, 12, 0, 13, 12, 34, 56, 789};

static void writeRecord(uint8_t* at) {
  at = put32(at, 210);
  at = putName(at, "Newfoundland Standard Time");
  at = putTime(at, kStandardFrom);
  at = put32(at, 0);
  at = putName(at, "Newfoundland Daylight Time");
  at = putTime(at, kDaylightFrom);
  at = put32(at, -60);
  putTime(at, kUtcNow);
}

static BYTE* prepareInput(ClockInput kind, DWORD* size) {
  memset(buffer, 0xEE, sizeof(buffer)); /* bytes that a reader past the record would show */
  uint8_t* record = kind == kClockRecordOddStart ? buffer + 1 : buffer;
  writeRecord(record);
  *size = kind == kClockRecordLonger  ? kRecordBytes + kSpareBytes
          : kind == kClockRecordShort ? kRecordBytes - 1
          : kind == kClockNoInput     ? 0
                                      : kRecordBytes;
  return kind == kClockNoInput ? NULL : record;
}

static void noteResult(const char* what, unsigned long value) {
  char line[64];
  snprintf(line, sizeof(line), "%s -> 0x%08lX", what, value);
  fakeNote(line);
}

const char* runClockScenario(const ClockScenario* scenario, ClockEntryFunction entry,
                             SetSysTimeFunction setSysTime) {
  fakeReset(&scenario->fakes, NULL);
  DWORD inputSize = 0;
  BYTE* input = prepareInput(scenario->input, &inputSize);
  DWORD outputSize = kOutputSizeSentinel;
  BYTE* output = buffer + 2;

  noteResult("entry(attach)", (unsigned long)entry(NULL, kDllProcessAttach, NULL));
  noteResult("SetSysTime",
             (unsigned long)(uint32_t)setSysTime(inputSize, input, &outputSize, &output, NULL));
  fakeNote(outputSize == kOutputSizeSentinel && output == buffer + 2 ? "output untouched"
                                                                     : "output written");
  noteResult("entry(detach)", (unsigned long)entry(NULL, kDllProcessDetach, NULL));
  return fakeTranscript();
}
