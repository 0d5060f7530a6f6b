/* Loads the jump-code DLL into an ARM Linux process (run under an ARM
 * emulator), binds its imports to the recording fakes and runs one scenario.
 *
 *   device_harness VkOrb_WriteJumpCode.dll <scenario|all> <expected-directory>
 */
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include "fake_coredll.h"
#include "pe_loader.h"
#include "scenario_runner.h"

enum { kRegisterPageBytes = 0x1000, kPathBytes = 1024 };
#define REGISTER_PAGE_ADDRESS 0xAFB04000u

static const OrdinalBinding kCoreDll[] = {
    {557, (void*)KernelIoControl}, {496, (void*)Sleep},        {541, (void*)OutputDebugStringW},
    {56, (void*)wsprintfW},        {516, (void*)GetLastError},
};

static uint8_t* mapRegisterPage(void) {
  void* page =
      mmap((void*)(uintptr_t)REGISTER_PAGE_ADDRESS, kRegisterPageBytes, PROT_READ | PROT_WRITE,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (page != (void*)(uintptr_t)REGISTER_PAGE_ADDRESS) return NULL;
  return page;
}

static int runOne(const Scenario* scenario, const LoadedImage* image, WriteAreaFunction writeArea,
                  uint8_t* registerPage, const char* expectedDir) {
  EntryFunction entry = (EntryFunction)(void*)(image->base + image->entryRva);
  const char* transcript =
      runScenario(scenario, entry, writeArea, registerPage, kRegisterPageBytes);
  char path[kPathBytes];
  snprintf(path, sizeof(path), "%s/%s", expectedDir, scenario->expectedFile);
  int ok = transcriptMatchesFile(transcript, path);
  printf("%s: %s\n", scenario->name, ok ? "as expected" : "DIFFERS");
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s dll scenario|all expected-directory\n", argv[0]);
    return 2;
  }
  int all = strcmp(argv[2], "all") == 0;
  const Scenario* only = findScenario(argv[2]);
  if (!all && only == NULL) {
    fprintf(stderr, "unknown scenario %s\n", argv[2]);
    return 2;
  }
  LoadedImage image;
  if (!loadImage(argv[1], kCoreDll, (int)(sizeof(kCoreDll) / sizeof(kCoreDll[0])), &image)) {
    return 1;
  }
  printf("loaded at %p (preferred base 0x%08X)\n", (void*)image.base, image.preferredBase);
  uint8_t* registerPage = mapRegisterPage();
  WriteAreaFunction writeArea = (WriteAreaFunction)findExport(&image, "WriteArea");
  if (registerPage == NULL || writeArea == NULL) {
    fprintf(stderr, registerPage ? "no export WriteArea\n" : "cannot map the register page\n");
    return 1;
  }
  int ok = 1;
  for (size_t i = 0; i < kScenarioCount; ++i) {
    const Scenario* s = &kScenarios[i];
    if (all || s == only) ok &= runOne(s, &image, writeArea, registerPage, argv[3]);
  }
  return ok ? 0 : 1;
}
