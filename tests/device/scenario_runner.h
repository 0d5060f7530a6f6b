/* The behaviour checks of the jump-code library, shared by the desktop build
 * of its source and the harness that loads the real DLL: each scenario sets
 * up the fakes and the input, runs the entry point and WriteArea, and yields
 * the transcript to compare with an expected file. */
#ifndef VK_TESTS_DEVICE_SCENARIO_RUNNER_H
#define VK_TESTS_DEVICE_SCENARIO_RUNNER_H

#include <stddef.h>

#include "coredll.h"
#include "fake_coredll.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef HRESULT (*WriteAreaFunction)(DWORD, BYTE*, DWORD*, BYTE**, void*);
typedef BOOL (*EntryFunction)(HANDLE, DWORD, void*);

typedef enum InputKind { kInputNone, kInputDesktopRecord, kInputLarge } InputKind;

typedef struct Scenario {
  const char* name;
  const char* expectedFile; /* in the expected/ directory */
  FakeConfig fakes;
  InputKind input;
} Scenario;

extern const Scenario kScenarios[];
extern const size_t kScenarioCount;

const Scenario* findScenario(const char* name);

/* The register page is filled with a pattern; the jump register is at
 * offset 2 of it. Returns the transcript. */
const char* runScenario(const Scenario* scenario, EntryFunction entry, WriteAreaFunction writeArea,
                        uint8_t* registerPage, size_t pageSize);

/* Compares a transcript with an expected file; prints both on a mismatch. */
int transcriptMatchesFile(const char* transcript, const char* path);

#ifdef __cplusplus
}
#endif

#endif
