#include "platform/win32/overlapped_wait.h"

namespace vk {
namespace {

// Cancels the requests that `record` started on `port`. CancelIoEx exists
// from Windows Vista on; before it, CancelIo cancels the calling thread's
// requests, which is the same here because each thread waits for its own.
void cancelRequest(HANDLE port, OVERLAPPED* record) {
  using CancelIoExFunction = BOOL(WINAPI*)(HANDLE, LPOVERLAPPED);
  static const auto cancelIoEx = reinterpret_cast<CancelIoExFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CancelIoEx")));
  if (cancelIoEx != nullptr) {
    cancelIoEx(port, record);
  } else {
    CancelIo(port);
  }
}

}  // namespace

IoResult finishRequest(HANDLE port, OVERLAPPED* record, HANDLE closeEvent, DWORD waitMs,
                       DWORD cancelLimitMs, DWORD* transferred) {
  const HANDLE events[] = {record->hEvent, closeEvent};
  const DWORD woken = WaitForMultipleObjects(2, events, FALSE, waitMs);
  if (woken == WAIT_OBJECT_0) {
    return GetOverlappedResult(port, record, transferred, FALSE) ? IoResult::done
                                                                 : IoResult::failed;
  }
  cancelRequest(port, record);
  if (WaitForSingleObject(record->hEvent, cancelLimitMs) != WAIT_OBJECT_0) {
    return IoResult::abandoned;
  }
  GetOverlappedResult(port, record, transferred, FALSE);
  if (woken == WAIT_TIMEOUT) return IoResult::timedOut;
  return woken == WAIT_OBJECT_0 + 1 ? IoResult::closed : IoResult::failed;
}

}  // namespace vk
