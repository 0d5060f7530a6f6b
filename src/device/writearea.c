/* VkOrb_WriteJumpCode: writes the jump code into the reserved flash area
 * and reboots the handheld, which then comes up in its bootloader. */
#include "writearea.h"

static void debugText(const WCHAR* text) {
  OutputDebugStringW(text);
}

static void clearRequest(JumpAreaRequest* request, uint32_t* zero) {
  *zero = 0;
  request->command = kJumpCommandClear;
  request->address = JUMP_AREA_ADDRESS;
  request->length = kJumpAreaLength;
  request->data = zero;
}

static void reportRequest(const JumpAreaRequest* request) {
  WCHAR text[kDebugTextUnits];
  wsprintfW(text, u"\r\n ClearJumoCode command= %d\r\n", (int)request->command);
  debugText(text);
  wsprintfW(text, u"\r\n Line:237 ClearJumoCode Length= %d\r\n", (int)request->length);
  debugText(text);
  wsprintfW(text, u"\r\n Line 240 :ClearJumoCode address= %lu\r\n",
            (unsigned long)request->address);
  debugText(text);
  wsprintfW(text, u"\r\n Line 243: ClearJumoCode data = %ls\r\n", (const WCHAR*)request->data);
  debugText(text);
}

static BOOL sendRequest(JumpAreaRequest* request, uint32_t* reply) {
  return KernelIoControl(kIoctlJumpArea, request, sizeof(*request), reply, sizeof(*reply), 0);
}

static void reportFailure(void) {
  WCHAR text[kDebugTextUnits];
  debugText(u"\r\n Write jump area fail!\r\n");
  wsprintfW(text, u"\r\n Line 111: The error code = %d\r\n", (int)GetLastError());
  debugText(text);
}

static void setJumpRegister(void) {
  *(volatile uint16_t*)(uintptr_t)(JUMP_REGISTER_ADDRESS) = kJumpRegisterValue;
}

HRESULT WriteArea(DWORD inputSize, BYTE* input, DWORD* outputSize, BYTE** output, void* stream) {
  (void)inputSize;
  (void)input;
  (void)outputSize;
  (void)output;
  (void)stream;

  JumpAreaRequest request;
  uint32_t zero;
  uint32_t reply;
  clearRequest(&request, &zero);
  reportRequest(&request);
  debugText(u"\r\n Ready to write jump area !\r\n");

  if (!sendRequest(&request, &reply)) {
    reportFailure();
    return 1;
  }
  debugText(u"\r\n Write jump area success!\r\n");
  Sleep(kPauseAfterClearMs);

  request.command = kJumpCommandWrite;
  sendRequest(&request, &reply);

  Sleep(kPauseAroundRegisterMs);
  setJumpRegister();
  Sleep(kPauseAroundRegisterMs);

  debugText(u"\r\n Ready to reboot system!\r\n");
  KernelIoControl(kIoctlHalReboot, 0, 0, 0, 0, 0);
  return 1;
}

BOOL WINAPI DllMain(HANDLE instance, DWORD reason, void* reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1;
}
