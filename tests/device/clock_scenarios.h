/* The behaviour checks of the clock library, shared by the desktop build of
 * its source and the harness that loads the real DLL: each scenario sets up
 * the fakes and the input, runs the entry point and SetSysTime, and yields
 * the transcript to compare with an expected file. */
#ifndef VK_TESTS_DEVICE_CLOCK_SCENARIOS_H
#define VK_TESTS_DEVICE_CLOCK_SCENARIOS_H

#include <stddef.h>

#include "coredll.h"
#include "fake_coredll.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef HRESULT (*SetSysTimeFunction)(DWORD, BYTE*, DWORD*, BYTE**, void*);
typedef BOOL (*ClockEntryFunction)(HANDLE, DWORD, void*);

typedef enum ClockInput {
  kClockRecord,         /* the desktop's 188 bytes */
  kClockRecordOddStart, /* the same at an odd address */
  kClockRecordLonger,   /* followed by bytes that must not be read */
  kClockRecordShort,    /* one byte short */
  kClockNoInput
} ClockInput;

typedef struct ClockScenario {
  const char* name;
  const char* expectedFile; /* in the expected/ directory */
  FakeConfig fakes;
  ClockInput input;
} ClockScenario;

extern const ClockScenario kClockScenarios[];
extern const size_t kClockScenarioCount;

const ClockScenario* findClockScenario(const char* name);

/* Returns the transcript. */
const char* runClockScenario(const ClockScenario* scenario, ClockEntryFunction entry,
                             SetSysTimeFunction setSysTime);

#ifdef __cplusplus
}
#endif

#endif
