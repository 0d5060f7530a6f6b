// The bootloader link's port on Windows: overlapped I/O on a COM port or on
// the synchronisation service's USB serial device.
//
// Every blocking step waits on its own overlapped event and on the port's
// close event, so close() from another thread wakes it; the waiting thread then
// cancels its own request and lets it finish before its record goes away.
// close() releases the handle once no call is using it any more.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/serial_port.h"
#include "platform/win32/serial_settings.h"

namespace vk {
namespace {

// Requests of the port driver interface: arm the activity notification with
// the control value, wait for activity, and end a burst of received bytes.
constexpr DWORD kArmRequest = 0x1B0028;
constexpr DWORD kWaitRequest = 0x1B002C;
constexpr DWORD kBurstEndRequest = 0x1B0030;
constexpr DWORD kInitialControlValue = 0xB9;

// Where the driver refuses those requests (Wine on a pty), received bytes are
// awaited by polling the input queue this often (wall-clock milliseconds).
constexpr DWORD kPollPeriodMs = 2;

// The arm and burst-end requests complete at once where the driver supports
// them; one that does not answer within this time counts as refused.
constexpr DWORD kControlReplyMs = 1000;

enum class IoResult { done, failed, timedOut, closed };

// An overlapped record with its own manual-reset event, created signalled.
class Overlapped {
 public:
  Overlapped() { record_.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr); }
  ~Overlapped() {
    if (record_.hEvent != nullptr) CloseHandle(record_.hEvent);
  }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
  explicit operator bool() const { return record_.hEvent != nullptr; }
  OVERLAPPED* get() { return &record_; }

 private:
  OVERLAPPED record_{};
};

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

bool bytesQueued(HANDLE port, DWORD* queued) {
  COMSTAT status{};
  DWORD errors = 0;
  if (!ClearCommError(port, &errors, &status)) return false;
  *queued = status.cbInQue;
  return true;
}

PortStatus openStatusOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return PortStatus::notFound;
    case ERROR_ACCESS_DENIED:
      return PortStatus::accessDenied;
    default:
      return PortStatus::failed;
  }
}

class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort() : closeEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Win32SerialPort() override {
    close();
    if (closeEvent_ != nullptr) CloseHandle(closeEvent_);
  }

  PortStatus open(const std::string& name) override;
  bool write(const uint8_t* data, size_t count) override;
  InputState waitForInput(uint32_t timeoutMs) override;
  int readByte() override;
  void close() override;
  bool isOpen() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }

 private:
  // Holds the handle for the length of one call; close() waits for it.
  class Use {
   public:
    explicit Use(Win32SerialPort& port) : port_(port), handle_(port.acquire()) {}
    ~Use() {
      if (handle_ != INVALID_HANDLE_VALUE) port_.release();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return handle_; }

   private:
    Win32SerialPort& port_;
    HANDLE handle_;
  };

  HANDLE acquire();
  void release();
  bool configure(HANDLE port);
  IoResult finish(HANDLE port, OVERLAPPED* record, DWORD waitMs, DWORD* transferred);
  IoResult controlRequest(HANDLE port, DWORD code, DWORD* value, DWORD waitMs);
  IoResult awaitDriverActivity(HANDLE port, DWORD waitMs);
  bool pause(DWORD ms) const;

  const HANDLE closeEvent_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool open_ = false;
  int users_ = 0;

  // Set up by open(), then used by the one thread that waits and reads.
  std::atomic<bool> driverWait_{false};
  std::atomic<bool> burstOpen_{false};
  DWORD controlValue_ = kInitialControlValue;
};

HANDLE Win32SerialPort::acquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return INVALID_HANDLE_VALUE;
  ++users_;
  return handle_;
}

void Win32SerialPort::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (--users_ == 0) idle_.notify_all();
}

PortStatus Win32SerialPort::open(const std::string& name) {
  close();
  if (closeEvent_ == nullptr) return PortStatus::failed;
  HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) return openStatusOf(GetLastError());
  ResetEvent(closeEvent_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handle_ = port;
    open_ = true;
  }
  if (!configure(port) || !isOpen()) {
    close();
    return PortStatus::failed;
  }
  return PortStatus::ok;
}

bool Win32SerialPort::configure(HANDLE port) {
  Use use(*this);
  if (!use) return false;
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (!GetCommState(port, &settings)) return false;
  applyLinkSettings(&settings);
  if (!SetCommState(port, &settings)) return false;
  GetCommState(port, &settings);  // read back once, as the port driver expects
  // Drivers without modem lines (a pseudo-terminal under Wine) refuse these.
  EscapeCommFunction(port, SETDTR);
  EscapeCommFunction(port, SETRTS);

  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(port, &timeouts)) return false;
  timeouts.ReadIntervalTimeout = MAXDWORD;  // a read returns at once with what has arrived
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(port, &timeouts)) return false;

  controlValue_ = kInitialControlValue;
  burstOpen_ = false;
  driverWait_ =
      controlRequest(port, kArmRequest, &controlValue_, kControlReplyMs) == IoResult::done;
  return true;
}

// Waits for the request of `record` to end, for `waitMs` or until close().
// A request that does not end in time is cancelled and drained.
IoResult Win32SerialPort::finish(HANDLE port, OVERLAPPED* record, DWORD waitMs,
                                 DWORD* transferred) {
  const HANDLE events[] = {record->hEvent, closeEvent_};
  const DWORD woken = WaitForMultipleObjects(2, events, FALSE, waitMs);
  if (woken == WAIT_OBJECT_0) {
    return GetOverlappedResult(port, record, transferred, FALSE) ? IoResult::done
                                                                 : IoResult::failed;
  }
  cancelRequest(port, record);
  GetOverlappedResult(port, record, transferred, TRUE);
  if (woken == WAIT_TIMEOUT) return IoResult::timedOut;
  return woken == WAIT_OBJECT_0 + 1 ? IoResult::closed : IoResult::failed;
}

// One port driver request carrying the 4-byte control value: as input for
// the arm and burst-end requests, as output for the wait request.
IoResult Win32SerialPort::controlRequest(HANDLE port, DWORD code, DWORD* value, DWORD waitMs) {
  Overlapped record;
  if (!record) return IoResult::failed;
  const bool returnsValue = code == kWaitRequest;
  DWORD input = *value;
  DWORD transferred = 0;
  const BOOL started = DeviceIoControl(
      port, code, returnsValue ? nullptr : &input, returnsValue ? 0 : sizeof input,
      returnsValue ? value : nullptr, returnsValue ? sizeof *value : 0, &transferred, record.get());
  if (started) return IoResult::done;
  if (GetLastError() != ERROR_IO_PENDING) return IoResult::failed;
  return finish(port, record.get(), waitMs, &transferred);
}

// Waits for the driver to report activity, then re-arms the notification
// with the value the wait returned.
IoResult Win32SerialPort::awaitDriverActivity(HANDLE port, DWORD waitMs) {
  if (burstOpen_) {
    burstOpen_ = false;
    if (controlRequest(port, kBurstEndRequest, &controlValue_, kControlReplyMs) != IoResult::done) {
      return IoResult::failed;
    }
  }
  const IoResult waited = controlRequest(port, kWaitRequest, &controlValue_, waitMs);
  if (waited != IoResult::done) return waited;
  if (controlRequest(port, kArmRequest, &controlValue_, kControlReplyMs) != IoResult::done) {
    return IoResult::failed;
  }
  burstOpen_ = true;
  return IoResult::done;
}

// Sleeps `ms` wall-clock milliseconds; false when close() ended the pause.
bool Win32SerialPort::pause(DWORD ms) const {
  return WaitForSingleObject(closeEvent_, ms) == WAIT_TIMEOUT;
}

bool Win32SerialPort::write(const uint8_t* data, size_t count) {
  Use use(*this);
  if (!use || count > MAXDWORD) return false;
  Overlapped record;
  if (!record) return false;
  DWORD written = 0;
  if (WriteFile(use.handle(), data, static_cast<DWORD>(count), &written, record.get())) {
    if (!GetOverlappedResult(use.handle(), record.get(), &written, FALSE)) return false;
  } else if (GetLastError() != ERROR_IO_PENDING ||
             finish(use.handle(), record.get(), INFINITE, &written) != IoResult::done) {
    return false;
  }
  return written == count;
}

InputState Win32SerialPort::waitForInput(uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  Use use(*this);
  if (!use) return InputState::closed;
  const bool forever = timeoutMs == kWaitForever;
  const Clock::time_point deadline = Clock::now() + scaled(forever ? 0 : timeoutMs);
  for (;;) {
    DWORD queued = 0;
    if (!bytesQueued(use.handle(), &queued)) return InputState::closed;
    if (queued > 0) return InputState::ready;
    DWORD leftMs = INFINITE;
    if (!forever) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return InputState::timeout;
      leftMs = static_cast<DWORD>(std::min<int64_t>(left.count(), INFINITE - 1));
    }
    IoResult activity = IoResult::failed;
    if (driverWait_) {
      activity = awaitDriverActivity(use.handle(), leftMs);
      if (activity == IoResult::failed) driverWait_ = false;  // poll from now on
    }
    if (activity == IoResult::closed) return InputState::closed;
    // A driver that reports activity without data must not turn this into a
    // busy loop; without the driver's wait this is the poll period.
    if (activity != IoResult::timedOut && !pause(std::min(leftMs, kPollPeriodMs))) {
      return InputState::closed;
    }
  }
}

int Win32SerialPort::readByte() {
  Use use(*this);
  if (!use) return kPortClosed;
  // A read on this handle waits for a byte under some drivers (Wine) despite
  // the time-outs: read only what the input queue already holds.
  DWORD queued = 0;
  if (!bytesQueued(use.handle(), &queued)) return kPortClosed;
  if (queued == 0) return kNoByte;
  Overlapped record;
  if (!record) return kNoByte;
  uint8_t byte = 0;
  DWORD got = 0;
  if (ReadFile(use.handle(), &byte, 1, &got, record.get())) {
    if (!GetOverlappedResult(use.handle(), record.get(), &got, FALSE)) return kNoByte;
  } else if (GetLastError() == ERROR_IO_PENDING) {
    const IoResult result = finish(use.handle(), record.get(), INFINITE, &got);
    if (result == IoResult::closed) return kPortClosed;
    if (result != IoResult::done) return kNoByte;
  } else {
    return kNoByte;
  }
  return got == 1 ? byte : kNoByte;
}

void Win32SerialPort::close() {
  HANDLE port = INVALID_HANDLE_VALUE;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_) return;
    open_ = false;
    SetEvent(closeEvent_);
    idle_.wait(lock, [this] { return users_ == 0; });
    port = handle_;
    handle_ = INVALID_HANDLE_VALUE;
  }
  CloseHandle(port);
}

}  // namespace

std::unique_ptr<SerialPort> makeSerialPort() {
  return std::make_unique<Win32SerialPort>();
}

std::vector<std::string> defaultPortNames() {
  return {"COM1", "\\\\.\\WCEUSBSH001", "\\\\.\\WCEUSBSH002", "COM2"};
}

}  // namespace vk
