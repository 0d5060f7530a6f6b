// Waiting for one overlapped request of the serial port, bounded at every
// step: a request that close() interrupts or that runs out of time is
// cancelled, and a cancellation the driver never completes is left to the
// driver instead of hanging the caller.
#pragma once

#include <windows.h>

namespace vk {

enum class IoResult { done, failed, timedOut, closed, abandoned };

// How long a cancelled request may take to complete (wall-clock ms).
constexpr DWORD kCancelLimitMs = 1000;

// Waits up to `waitMs` for the request of `record` on `port`, or until
// `closeEvent` is set. A request that has not ended then is cancelled and
// given `cancelLimitMs` to complete; `abandoned` means it did not, and its
// record and buffers must be left alive (the driver may still write them).
IoResult finishRequest(HANDLE port, OVERLAPPED* record, HANDLE closeEvent, DWORD waitMs,
                       DWORD cancelLimitMs, DWORD* transferred);

}  // namespace vk
