/* Loads the clock DLL into an ARM Linux process (run under an ARM emulator),
 * binds its imports to the recording fakes and runs its scenarios.
 *
 *   clock_harness SetSystemTime.dll <scenario|all> <expected-directory>
 */
#include <stdio.h>
#include <string.h>

#include "clock_scenarios.h"
#include "fake_coredll.h"
#include "pe_loader.h"
#include "scenario_runner.h"

enum { kPathBytes = 1024 };

static const OrdinalBinding kCoreDll[] = {
    {28, (void*)SetTimeZoneInformation},
    {26, (void*)SetSystemTime},
    {541, (void*)OutputDebugStringW},
};

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s dll scenario|all expected-directory\n", argv[0]);
    return 2;
  }
  int all = strcmp(argv[2], "all") == 0;
  const ClockScenario* only = findClockScenario(argv[2]);
  if (!all && only == NULL) {
    fprintf(stderr, "unknown scenario %s\n", argv[2]);
    return 2;
  }
  LoadedImage image;
  if (!loadImage(argv[1], kCoreDll, (int)(sizeof(kCoreDll) / sizeof(kCoreDll[0])), &image)) {
    return 1;
  }
  printf("loaded at %p (preferred base 0x%08X)\n", (void*)image.base, image.preferredBase);
  SetSysTimeFunction setSysTime = (SetSysTimeFunction)findExport(&image, "SetSysTime");
  if (setSysTime == NULL) {
    fprintf(stderr, "no export SetSysTime\n");
    return 1;
  }
  ClockEntryFunction entry = (ClockEntryFunction)(void*)(image.base + image.entryRva);
  int ok = 1;
  for (size_t i = 0; i < kClockScenarioCount; ++i) {
    const ClockScenario* s = &kClockScenarios[i];
    if (!all && s != only) continue;
    char path[kPathBytes];
    snprintf(path, sizeof(path), "%s/%s", argv[3], s->expectedFile);
    int matches = transcriptMatchesFile(runClockScenario(s, entry, setSysTime), path);
    printf("%s: %s\n", s->name, matches ? "as expected" : "DIFFERS");
    ok &= matches;
  }
  return ok ? 0 : 1;
}
