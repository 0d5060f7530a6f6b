/* Desktop build of the handheld library: the jump register lives in memory
 * that the test owns. */
#ifndef VK_TESTS_DEVICE_HOST_REGISTER_H
#define VK_TESTS_DEVICE_HOST_REGISTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern uintptr_t hostJumpRegisterAddress;

#ifdef __cplusplus
}
#endif

#endif
