/* Recording stand-ins for the core-library functions the handheld libraries
 * import. Every call is written as one line of a transcript, so a
 * run on the desktop and a run of the real DLL on an emulated ARM processor
 * can be compared with the same expected text. */
#ifndef VK_TESTS_DEVICE_FAKE_COREDLL_H
#define VK_TESTS_DEVICE_FAKE_COREDLL_H

#include <stddef.h>

#include "coredll.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { kFakeIoctlCalls = 3 };

typedef struct FakeConfig {
  BOOL ioctlResults[kFakeIoctlCalls]; /* per KernelIoControl call; the last repeats */
  DWORD lastError;
  BOOL timeZoneResult;   /* of SetTimeZoneInformation */
  BOOL systemTimeResult; /* of SetSystemTime */
} FakeConfig;

/* Starts a new transcript. `watchedRegister` is read at every Sleep. */
void fakeReset(const FakeConfig* config, const volatile uint16_t* watchedRegister);
/* Adds a line of the caller's own to the transcript. */
void fakeNote(const char* text);
const char* fakeTranscript(void);

#ifdef __cplusplus
}
#endif

#endif
