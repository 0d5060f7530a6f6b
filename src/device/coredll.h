/* The handheld's core library as this library sees it: the few types it
 * needs and the five functions it imports (by ordinal, see the module
 * definition next to this file). Characters are UTF-16 code units on every
 * build, so the same source behaves the same on the handheld and on a
 * desktop test build. */
#ifndef VK_DEVICE_COREDLL_H
#define VK_DEVICE_COREDLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t WCHAR;
typedef unsigned long DWORD;
typedef int BOOL;
typedef int HRESULT;
typedef uint8_t BYTE;
typedef void* HANDLE;

#define WINAPI

/* Ordinal 557. */
BOOL WINAPI KernelIoControl(DWORD ioControlCode, void* inBuf, DWORD inBufSize, void* outBuf,
                            DWORD outBufSize, DWORD* bytesReturned);
/* Ordinal 496. */
void WINAPI Sleep(DWORD milliseconds);
/* Ordinal 541. */
void WINAPI OutputDebugStringW(const WCHAR* text);
/* Ordinal 56: formats %d, %lu and %ls (and more on the handheld). */
int wsprintfW(WCHAR* buffer, const WCHAR* format, ...);
/* Ordinal 516. */
DWORD WINAPI GetLastError(void);

#ifdef __cplusplus
}
#endif

#endif
