#include "flash/bootloader_link.h"

#include <chrono>
#include <cstring>

#include "platform/clock.h"
#include "platform/debug_out.h"

namespace vk {
namespace {

using namespace protocol;

bool nameContains(const std::string& name, std::string_view part) {
  return name.find(part) != std::string::npos;
}

// Polls every `stepMs` until `done` holds or the nominal time `limitMs` has
// passed on the clock (not by counting steps: short sleeps may be rounded).
template <typename Predicate>
bool pollUntil(Predicate done, uint32_t stepMs, uint32_t limitMs) {
  auto deadline = std::chrono::steady_clock::now() + scaled(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    sleepMs(stepMs);
  }
  return true;
}

}  // namespace

PortChoice portChoiceFor(const std::string& name) {
  static constexpr std::string_view kUsbNames[] = {"WCEUSBSH", "ttyUSB", "ttyACM"};
  for (std::string_view usb : kUsbNames) {
    if (nameContains(name, usb)) return {name, LinkKind::usb};
  }
  return {name, LinkKind::serial};
}

std::string_view portTestLineFor(const PortChoice& port) {
  if (port.kind == LinkKind::usb) return kPortTestUsb;
  return nameContains(port.name, "COM2") ? kPortTestCom2 : kPortTestCom1;
}

std::vector<PortChoice> defaultPortChoices() {
  std::vector<PortChoice> choices;
  for (const std::string& name : defaultPortNames()) choices.push_back(portChoiceFor(name));
  return choices;
}

BootloaderLink::BootloaderLink(WizardState& state, ProtocolState& protocol,
                               DownloadContext& download, Hooks hooks)
    : state_(state), protocol_(protocol), download_(download), hooks_(std::move(hooks)) {}

BootloaderLink::~BootloaderLink() {
  shutdown();
}

std::string BootloaderLink::portName() const {
  std::lock_guard<std::mutex> lock(portMutex_);
  return portName_;
}

bool BootloaderLink::portOpen() const {
  std::lock_guard<std::mutex> lock(portMutex_);
  return port_ != nullptr && port_->isOpen();
}

void BootloaderLink::closePort() {
  std::shared_ptr<SerialPort> port;
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    port.swap(port_);
  }
  if (port) port->close();
}

void BootloaderLink::closeOwnPort(const std::shared_ptr<SerialPort>& own) {
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    if (port_ == own) port_.reset();
  }
  own->close();
}

void BootloaderLink::shutdown() {
  closePort();
  if (reader_.joinable()) reader_.join();
  for (std::thread& stray : strayReaders_) stray.join();
  strayReaders_.clear();
  readerRunning_ = false;
}

bool BootloaderLink::open(const LinkOptions& options) {
  if (!state_.firstLinkProbe && options.stopActiveSync) options.stopActiveSync();
  sleepMs(kOpenerStartPauseMs);
  if (options.ports.empty()) return false;
  for (uint32_t attemptNo = 0; attemptNo < kLinkAttempts; ++attemptNo) {
    const PortChoice& choice = options.ports[attemptNo % options.ports.size()];
    LinkAttemptReport progress;
    progress.number = attemptNo + 1;
    progress.count = kLinkAttempts;
    progress.port = choice.name;
    report(progress);
    progress.outcome = attempt(choice, options, &progress.openStatus);
    report(progress);
    if (progress.outcome == AttemptOutcome::answered) return true;
    if (state_.stopRequested) break;
  }
  closePort();
  sleepMs(kFailedAttemptPauseMs);
  return false;
}

void BootloaderLink::report(LinkAttemptReport report) const {
  if (hooks_.attempt) hooks_.attempt(report);
}

AttemptOutcome BootloaderLink::attempt(const PortChoice& choice, const LinkOptions& options,
                                       PortStatus* openStatus) {
  sleepMs(kAttemptPauseMs);
  protocol_.portTestEvent.reset();
  // The previous attempt's reader must be gone before a new port is opened.
  if (!waitForReaderEnd()) return AttemptOutcome::noReader;

  std::shared_ptr<SerialPort> port = options.makePort();
  PortStatus status = port->open(choice.name);
  *openStatus = status;
  if (status != PortStatus::ok) {
    if (status == PortStatus::accessDenied) {
      sleepMs(kAccessDeniedPauseMs);
      readerRunning_ = false;
      sleepMs(kAccessDeniedSettleMs);
    }
    return AttemptOutcome::cannotOpen;
  }
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    port_ = port;
    portName_ = choice.name;
  }

  acceptInput_ = false;
  startReader(port);
  bool started =
      pollUntil([this] { return readerRunning_.load(); }, kReaderStartPollMs, kReaderStartLimitMs);
  if (started) {
    sleepMs(kAcceptInputDelayMs);
    acceptInput_ = true;
    sendCommand(portTestLineFor(choice));
    if (protocol_.portTestEvent.wait(kPortTestLimitMs)) {
      state_.serialLink = choice.kind == LinkKind::serial;
      sendUnlockSequence(choice.kind);
      return AttemptOutcome::answered;
    }
  }
  closeOwnPort(port);
  readerRunning_ = false;
  sleepMs(kFailedAttemptPauseMs);
  return started ? AttemptOutcome::noAnswer : AttemptOutcome::noReader;
}

void BootloaderLink::sendUnlockSequence(LinkKind kind) {
  for (const UnlockStep& step : kUnlockSequence) {
    if (step.usbOnly && kind != LinkKind::usb) continue;
    sendCommand(step.line);
    if (step.pauseAfterMs != 0) sleepMs(step.pauseAfterMs);
  }
}

bool BootloaderLink::sendCommand(std::string_view line) {
  if (state_.stopRequested) {
    debugOut("\nReady write file but disconnect\n");
    return false;
  }
  if (line == kSkippedCommand) {
    debugOut("\r\n Write file Success! \r\n");
    return true;
  }
  return write(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

bool BootloaderLink::sendData(const uint8_t* data, size_t count) {
  if (state_.stopRequested) {
    debugOut("\nReady write file but disconnect\n");
    return false;
  }
  return write(data, count);
}

bool BootloaderLink::write(const uint8_t* data, size_t count) {
  std::shared_ptr<SerialPort> port;
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    port = port_;
  }
  if (!port || !port->write(data, count)) {
    debugOut("\r\n Write file Error! \r\n");
    return false;
  }
  debugOut("\r\n Write file Success! \r\n");
  return true;
}

void BootloaderLink::startReader(std::shared_ptr<SerialPort> port) {
  readerDone_ = std::make_unique<Event>(Event::Reset::manual);
  reader_ = std::thread(&BootloaderLink::readerMain, this, std::move(port), readerDone_.get());
}

bool BootloaderLink::waitForReaderEnd() {
  if (!reader_.joinable()) return true;
  if (readerDone_->wait(kReaderEndLimitMs)) {
    reader_.join();
    return true;
  }
  // Keep it to be joined at shutdown; this attempt counts as failed.
  strayReaders_.push_back(std::move(reader_));
  return false;
}

void BootloaderLink::readerMain(std::shared_ptr<SerialPort> port, Event* done) {
  if (hooks_.byteAccepted) hooks_.byteAccepted();
  ReplyRules rules(protocol_, download_, {hooks_.byteAccepted, hooks_.startDownload, [this] {
                                            return state_.imagePath;
                                          }});
  rules.onRefusal(hooks_.refused);
  sawTaskZero_ = false;
  readerRunning_ = true;
  if (hooks_.byteAccepted) hooks_.byteAccepted();
  while (!state_.stopRequested) {
    InputState input = port->waitForInput(kWaitForever);
    if (input == InputState::closed) break;
    if (input == InputState::timeout) continue;
    if (!readBurst(*port, rules)) break;
  }
  // Still the link's port: nobody closed it on purpose, and it was not
  // "task 0" either, so the handheld hung up.
  bool unasked = false;
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    unasked = port_ == port;
  }
  if (unasked && !sawTaskZero_ && !state_.stopRequested && hooks_.linkLost) hooks_.linkLost();
  closeOwnPort(port);
  readerRunning_ = false;
  done->set();
}

// Reads bytes until the pending line is empty again. One pass per byte; a
// pass with nothing received waits up to 10 ms for the next byte, or until
// the next byte when a pass without one would change nothing (the line feed
// left after a line's carriage return keeps the line pending between the
// bootloader's answers). Returns false when the link must end ("task 0" or a
// closed port).
bool BootloaderLink::readBurst(SerialPort& port, ReplyRules& rules) {
  rules.beginBurst();
  do {
    int byte = port.readByte();
    if (byte == SerialPort::kPortClosed) return false;
    bool accepted = byte >= 0 && acceptInput_;
    if (rules.pass(accepted ? byte : ReplyRules::kNoByte) == ReplyRules::Outcome::taskZero) {
      sawTaskZero_ = true;
      return false;
    }
    if (byte >= 0) continue;
    uint32_t waitMs = rules.idlePassMatters() ? kReaderPassPauseMs : kWaitForever;
    if (port.waitForInput(waitMs) == InputState::closed) return false;
  } while (rules.linePending() && readerRunning_);
  return true;
}

}  // namespace vk
