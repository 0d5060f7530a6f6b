#include "scenario_runner.h"

#include <stdio.h>
#include <string.h>

enum {
  kRegisterOffset = 2,
  kPagePattern = 0xA5,
  kDesktopRecordBytes = 76,
  kLargeInputBytes = 4096,
  kDllProcessAttach = 1,
  kDllProcessDetach = 0,
  kExpectedBytes = 8192
};

static const uint32_t kOutputSizeSentinel = 0x5EA1AB1Eu;

#define SUCCEEDS \
  { {1, 1, 1}, 0, 0, 0 }
#define FIRST_FAILS \
  { {0, 1, 1}, 87, 0, 0 }
#define LATER_FAIL \
  { {1, 0, 0}, 0, 0, 0 }

const Scenario kScenarios[] = {
    {"success", "success.txt", SUCCEEDS, kInputDesktopRecord},
    {"success_no_input", "success.txt", SUCCEEDS, kInputNone},
    {"success_large_input", "success.txt", SUCCEEDS, kInputLarge},
    {"first_fails", "first_request_fails.txt", FIRST_FAILS, kInputDesktopRecord},
    {"first_fails_no_input", "first_request_fails.txt", FIRST_FAILS, kInputNone},
    {"later_requests_fail", "later_requests_fail.txt", LATER_FAIL, kInputDesktopRecord},
};
const size_t kScenarioCount = sizeof(kScenarios) / sizeof(kScenarios[0]);

const Scenario* findScenario(const char* name) {
  for (size_t i = 0; i < kScenarioCount; ++i) {
    if (strcmp(kScenarios[i].name, name) == 0) return &kScenarios[i];
  }
  return NULL;
}

static uint8_t inputBuffer[kLargeInputBytes];

static DWORD prepareInput(InputKind kind) {
  uint32_t state = 12345;
  for (size_t i = 0; i < sizeof(inputBuffer); ++i) {
    state = state * 1103515245u + 12345u;
    inputBuffer[i] = (uint8_t)(state >> 16);
  }
  inputBuffer[0] = 0; /* the desktop's record starts with a zero byte */
  return kind == kInputLarge ? kLargeInputBytes : kind == kInputNone ? 0 : kDesktopRecordBytes;
}

static void noteResult(const char* what, long value) {
  char line[64];
  snprintf(line, sizeof(line), "%s -> %ld", what, value);
  fakeNote(line);
}

static int pageIntactExceptRegister(const uint8_t* page, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if ((i < kRegisterOffset || i >= kRegisterOffset + 2) && page[i] != kPagePattern) return 0;
  }
  return 1;
}

static void notePage(const uint8_t* page, size_t size) {
  char line[80];
  snprintf(line, sizeof(line), "register page: jump register=%02X%02X, rest %s",
           page[kRegisterOffset + 1], page[kRegisterOffset],
           pageIntactExceptRegister(page, size) ? "intact" : "changed");
  fakeNote(line);
}

const char* runScenario(const Scenario* scenario, EntryFunction entry, WriteAreaFunction writeArea,
                        uint8_t* registerPage, size_t pageSize) {
  memset(registerPage, kPagePattern, pageSize);
  fakeReset(&scenario->fakes, (const volatile uint16_t*)(registerPage + kRegisterOffset));
  DWORD inputSize = prepareInput(scenario->input);
  BYTE* input = scenario->input == kInputNone ? NULL : inputBuffer;
  DWORD outputSize = kOutputSizeSentinel;
  BYTE* output = inputBuffer + 1;

  noteResult("entry(attach)", (long)entry(NULL, kDllProcessAttach, NULL));
  noteResult("WriteArea", (long)writeArea(inputSize, input, &outputSize, &output, NULL));
  fakeNote(outputSize == kOutputSizeSentinel && output == inputBuffer + 1 ? "output untouched"
                                                                          : "output written");
  notePage(registerPage, pageSize);
  noteResult("entry(detach)", (long)entry(NULL, kDllProcessDetach, NULL));
  return fakeTranscript();
}

int transcriptMatchesFile(const char* transcript, const char* path) {
  static char expected[kExpectedBytes];
  FILE* f = fopen(path, "rb");
  size_t n = f ? fread(expected, 1, sizeof(expected) - 1, f) : 0;
  if (f) fclose(f);
  expected[n] = 0;
  if (f && strcmp(expected, transcript) == 0) return 1;
  fprintf(stderr, "expected (%s):\n%s\nactual:\n%s\n", path, f ? expected : "<unreadable>",
          transcript);
  return 0;
}
