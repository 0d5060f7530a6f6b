/* The jump-code library's export and its wire record. */
#ifndef VK_DEVICE_WRITEAREA_H
#define VK_DEVICE_WRITEAREA_H

#include "coredll.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Input of the jump-area I/O control: four little-endian 32-bit fields on
 * the handheld (the last one a pointer). */
typedef struct JumpAreaRequest {
  uint32_t command;
  uint32_t address;
  uint32_t length;
  uint32_t* data;
} JumpAreaRequest;

#if UINTPTR_MAX == 0xFFFFFFFFu
_Static_assert(sizeof(JumpAreaRequest) == 16, "the jump-area request is 16 bytes on the handheld");
#endif

enum {
  kIoctlJumpArea = 0x01012410,  /* device 0x0101, function 0x904, buffered, any access */
  kIoctlHalReboot = 0x0101003C, /* the platform's IOCTL_HAL_REBOOT */
  kJumpCommandClear = 2,
  kJumpCommandWrite = 1,
  kJumpAreaLength = 4,
  kJumpRegisterValue = 0x00FF,
  kPauseAfterClearMs = 2000,
  kPauseAroundRegisterMs = 200,
  kDebugTextUnits = 100
};

#define JUMP_AREA_ADDRESS 0xA0040000u

/* The 16-bit register written before the reboot. A desktop test build
 * points it at memory of its own. */
#ifndef JUMP_REGISTER_ADDRESS
#define JUMP_REGISTER_ADDRESS 0xAFB04002u
#endif

/* Run through the remote API: ignores its arguments, writes no output,
 * returns 1. On success the handheld reboots into its bootloader. */
HRESULT WriteArea(DWORD inputSize, BYTE* input, DWORD* outputSize, BYTE** output, void* stream);

/* Entry point: nothing to do at load or unload. */
BOOL WINAPI DllMain(HANDLE instance, DWORD reason, void* reserved);

#ifdef __cplusplus
}
#endif

#endif
