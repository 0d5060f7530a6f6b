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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_out.h"
#include "platform/event.h"
#include "platform/serial_port.h"
#include "platform/win32/overlapped_wait.h"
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

// One readBytes() call reads at most this.
constexpr size_t kMaxBulkRead = 1 << 20;

// close() waits this long (wall-clock) for the calls using the handle; each
// of them ends within its cancellation limit once close() has woken it.
constexpr DWORD kUsersLimitMs = 3 * kCancelLimitMs;

// One overlapped request with everything the driver may write to: the
// record, its manual-reset event (created signalled) and the buffers. A
// request whose cancellation the driver never completes is left alive.
struct Request {
  Request() { record.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr); }
  ~Request() {
    if (record.hEvent != nullptr) CloseHandle(record.hEvent);
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  bool valid() const { return record.hEvent != nullptr; }

  OVERLAPPED record{};
  DWORD input = 0;
  DWORD output = 0;
  std::vector<uint8_t> data;
};
using RequestPtr = std::unique_ptr<Request>;

RequestPtr newRequest() {
  auto request = std::make_unique<Request>();
  return request->valid() ? std::move(request) : nullptr;
}

// A nominal time limit as a wall-clock wait, rounded up; INFINITE for none.
DWORD wallMsOf(uint32_t timeoutMs) {
  if (timeoutMs == kWaitForever) return INFINITE;
  const auto wall = std::chrono::ceil<std::chrono::milliseconds>(scaled(timeoutMs));
  return static_cast<DWORD>(std::min<int64_t>(wall.count(), INFINITE - 1));
}

void logFailure(const char* call) {
  debugOut(std::string("\r\n ") + call + " failed; the port keeps its setting \r\n");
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
  InputState waitForBurst(uint32_t timeoutMs, bool rearm) override;
  void endBurst(bool notify) override;
  int readByte() override;
  int readBytes(uint8_t* out, size_t max) override;
  void purgeInput() override;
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
  int readQueued(uint8_t* out, size_t max);
  void configure(HANDLE port);
  IoResult finish(HANDLE port, RequestPtr& request, DWORD waitMs, DWORD* transferred);
  IoResult controlRequest(HANDLE port, DWORD code, DWORD* value, DWORD waitMs);
  InputState pollQueue(HANDLE port, uint32_t timeoutMs);
  bool pause(DWORD ms) const;

  const HANDLE closeEvent_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool open_ = false;
  int users_ = 0;

  // Set up by open(), then used by the one thread that waits and reads.
  std::atomic<bool> driverWait_{false};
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
  configure(port);
  return PortStatus::ok;
}

// The settings' results are not used: a port that refuses one keeps its own
// setting, the failure goes to the debug output, and the port test decides.
void Win32SerialPort::configure(HANDLE port) {
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (GetCommState(port, &settings)) {
    applyLinkSettings(&settings);
    if (!SetCommState(port, &settings)) logFailure("SetCommState");
    GetCommState(port, &settings);  // read back once, as the port driver expects
  } else {
    logFailure("GetCommState");
  }
  // Drivers without modem lines (a pseudo-terminal under Wine) refuse these.
  EscapeCommFunction(port, SETDTR);
  EscapeCommFunction(port, SETRTS);

  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(port, &timeouts)) logFailure("GetCommTimeouts");
  timeouts.ReadIntervalTimeout = MAXDWORD;  // a read returns at once with what has arrived
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(port, &timeouts)) logFailure("SetCommTimeouts");

  controlValue_ = kInitialControlValue;
  driverWait_ =
      controlRequest(port, kArmRequest, &controlValue_, kControlReplyMs) == IoResult::done;
}

// Waits for `request` to end (see finishRequest). A request the driver did
// not give back after its cancellation stays allocated for the driver.
IoResult Win32SerialPort::finish(HANDLE port, RequestPtr& request, DWORD waitMs,
                                 DWORD* transferred) {
  IoResult result =
      finishRequest(port, &request->record, closeEvent_, waitMs, kCancelLimitMs, transferred);
  if (result == IoResult::abandoned) {
    debugOut("\r\n Port request not given back after its cancellation \r\n");
    (void)request.release();
  }
  return result;
}

// One port driver request carrying the 4-byte control value: as input for
// the arm and burst-end requests, as output for the wait request.
IoResult Win32SerialPort::controlRequest(HANDLE port, DWORD code, DWORD* value, DWORD waitMs) {
  RequestPtr request = newRequest();
  if (!request) return IoResult::failed;
  const bool returnsValue = code == kWaitRequest;
  request->input = *value;
  DWORD transferred = 0;
  BOOL started = DeviceIoControl(
      port, code, returnsValue ? nullptr : &request->input,
      returnsValue ? 0 : sizeof request->input, returnsValue ? &request->output : nullptr,
      returnsValue ? sizeof request->output : 0, &transferred, &request->record);
  IoResult result = IoResult::done;
  if (!started) {
    if (GetLastError() != ERROR_IO_PENDING) return IoResult::failed;
    result = finish(port, request, waitMs, &transferred);
  }
  if (result == IoResult::done && returnsValue) *value = request->output;
  return result;
}

// Sleeps `ms` wall-clock milliseconds; false when close() ended the pause.
bool Win32SerialPort::pause(DWORD ms) const {
  return WaitForSingleObject(closeEvent_, ms) == WAIT_TIMEOUT;
}

bool Win32SerialPort::write(const uint8_t* data, size_t count) {
  Use use(*this);
  if (!use || count > MAXDWORD) return false;
  RequestPtr request = newRequest();
  if (!request) return false;
  request->data.assign(data, data + count);  // the driver's copy outlives an abandoned wait
  DWORD written = 0;
  if (WriteFile(use.handle(), request->data.data(), static_cast<DWORD>(count), &written,
                &request->record)) {
    if (!GetOverlappedResult(use.handle(), &request->record, &written, FALSE)) return false;
  } else if (GetLastError() != ERROR_IO_PENDING ||
             finish(use.handle(), request, INFINITE, &written) != IoResult::done) {
    return false;
  }
  return written == count;
}

// Polls the input queue until bytes are there: no driver request, so idle
// passes inside a burst cost the driver nothing.
InputState Win32SerialPort::pollQueue(HANDLE port, uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const bool forever = timeoutMs == kWaitForever;
  const Clock::time_point deadline = Clock::now() + scaled(forever ? 0 : timeoutMs);
  for (;;) {
    DWORD queued = 0;
    if (!bytesQueued(port, &queued)) return InputState::closed;
    if (queued > 0) return InputState::ready;
    DWORD leftMs = INFINITE;
    if (!forever) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return InputState::timeout;
      leftMs = static_cast<DWORD>(std::min<int64_t>(left.count(), INFINITE - 1));
    }
    if (!pause(std::min(leftMs, kPollPeriodMs))) return InputState::closed;
  }
}

InputState Win32SerialPort::waitForInput(uint32_t timeoutMs) {
  Use use(*this);
  if (!use) return InputState::closed;
  return pollQueue(use.handle(), timeoutMs);
}

// Between bursts: one wait request for the driver's activity report, then
// the notification armed again with the value it returned, unless an erase
// is awaited. A driver that refuses them is polled from then on.
InputState Win32SerialPort::waitForBurst(uint32_t timeoutMs, bool rearm) {
  Use use(*this);
  if (!use) return InputState::closed;
  if (driverWait_) {
    IoResult waited =
        controlRequest(use.handle(), kWaitRequest, &controlValue_, wallMsOf(timeoutMs));
    if (waited == IoResult::closed) return InputState::closed;
    if (waited == IoResult::timedOut) return InputState::timeout;
    if (waited == IoResult::done &&
        (!rearm || controlRequest(use.handle(), kArmRequest, &controlValue_, kControlReplyMs) ==
                       IoResult::done)) {
      // A report without data must not become a busy loop of empty bursts.
      DWORD queued = 0;
      if (bytesQueued(use.handle(), &queued) && queued == 0 && !pause(kPollPeriodMs)) {
        return InputState::closed;
      }
      return InputState::ready;
    }
    driverWait_ = false;
  }
  return pollQueue(use.handle(), timeoutMs);
}

void Win32SerialPort::endBurst(bool notify) {
  Use use(*this);
  if (!use || !driverWait_ || !notify) return;
  if (controlRequest(use.handle(), kBurstEndRequest, &controlValue_, kControlReplyMs) !=
      IoResult::done) {
    driverWait_ = false;
  }
}

// Reads at most `max` of the bytes the input queue already holds: a read on
// this handle waits for data under some drivers (Wine) despite the
// time-outs. Their count, 0 for none, or kPortClosed.
int Win32SerialPort::readQueued(uint8_t* out, size_t max) {
  Use use(*this);
  if (!use) return kPortClosed;
  DWORD queued = 0;
  if (!bytesQueued(use.handle(), &queued)) return kPortClosed;
  if (queued == 0 || max == 0) return 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>({queued, max, kMaxBulkRead}));
  RequestPtr request = newRequest();
  if (!request) return 0;
  request->data.resize(want);  // the driver's buffer outlives an abandoned wait
  DWORD got = 0;
  if (ReadFile(use.handle(), request->data.data(), want, &got, &request->record)) {
    if (!GetOverlappedResult(use.handle(), &request->record, &got, FALSE)) return 0;
  } else if (GetLastError() == ERROR_IO_PENDING) {
    const IoResult result = finish(use.handle(), request, INFINITE, &got);
    if (result == IoResult::closed) return kPortClosed;
    if (result != IoResult::done) return 0;
  } else {
    return 0;
  }
  got = std::min(got, want);
  std::copy_n(request->data.data(), got, out);
  return static_cast<int>(got);
}

int Win32SerialPort::readByte() {
  uint8_t byte = 0;
  const int got = readQueued(&byte, 1);
  if (got == kPortClosed) return kPortClosed;
  return got == 1 ? byte : kNoByte;
}

int Win32SerialPort::readBytes(uint8_t* out, size_t max) {
  return readQueued(out, max);
}

void Win32SerialPort::purgeInput() {
  Use use(*this);
  if (use) PurgeComm(use.handle(), PURGE_RXABORT | PURGE_RXCLEAR);
}

void Win32SerialPort::close() {
  HANDLE port = INVALID_HANDLE_VALUE;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_) return;
    open_ = false;
    SetEvent(closeEvent_);
    if (!idle_.wait_for(lock, std::chrono::milliseconds(kUsersLimitMs),
                        [this] { return users_ == 0; })) {
      debugOut("\r\n Port closed while a call still used it \r\n");
    }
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
