#include "flash/bootloader_link.h"

#include <algorithm>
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

void BootloaderLink::purgeInput() {
  std::shared_ptr<SerialPort> port;
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    port = port_;
  }
  if (port) port->purgeInput();
}

void BootloaderLink::closeOwnPort(const std::shared_ptr<SerialPort>& own) {
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    if (port_ == own) port_.reset();
  }
  own->close();
}

bool BootloaderLink::readerRunning() const {
  return reader_.life && reader_.life->running;
}

void BootloaderLink::shutdown() {
  closePort();
  if (reader_.thread.joinable()) reader_.thread.join();
  joinStrayReaders();
}

// Strays get one shared limit. One that is still blocked in its (closed)
// port then is let go: once it returns it touches only its own port and
// its own shared record, so the link may go away before it ends.
void BootloaderLink::joinStrayReaders() {
  auto deadline = std::chrono::steady_clock::now() + scaled(kReaderEndLimitMs);
  for (ReaderThread& stray : strayReaders_) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (!stray.life->done.waitFor(std::max<std::chrono::nanoseconds>(left, {}))) {
      std::lock_guard<std::mutex> lock(stray.life->endMutex);
      stray.life->abandoned = true;
    }
    if (stray.life->done.isSet()) {
      stray.thread.join();
    } else {
      debugOut("\r\n Reader blocked in a closed port: left behind \r\n");
      stray.thread.detach();
    }
  }
  strayReaders_.clear();
}

bool BootloaderLink::open(const LinkOptions& options) {
  bool stopFirst = options.stopActiveSyncAlways || !state_.firstLinkProbe;
  if (stopFirst && options.stopActiveSync) options.stopActiveSync();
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
  AttemptOutcome outcome = openAndTest(choice, options, kPortTestLimitMs, openStatus);
  if (outcome == AttemptOutcome::answered) {
    state_.serialLink = choice.kind == LinkKind::serial;
    sendUnlockSequence(choice.kind);
    if (options.afterUnlock) options.afterUnlock(choice);
    return outcome;
  }
  if (outcome == AttemptOutcome::cannotOpen) {
    if (*openStatus == PortStatus::accessDenied) {
      // Each reader keeps its own running flag, so there is none to clear
      // between the two pauses.
      sleepMs(kAccessDeniedPauseMs);
      sleepMs(kAccessDeniedSettleMs);
    }
    return outcome;
  }
  sleepMs(kFailedAttemptPauseMs);
  return outcome;
}

AttemptOutcome BootloaderLink::testPort(const PortChoice& choice, const LinkOptions& options,
                                        uint32_t answerLimitMs, PortStatus* openStatus) {
  *openStatus = PortStatus::ok;
  protocol_.portTestEvent.reset();
  if (!waitForReaderEnd()) return AttemptOutcome::noReader;
  AttemptOutcome outcome = openAndTest(choice, options, answerLimitMs, openStatus);
  shutdown();
  return outcome;
}

AttemptOutcome BootloaderLink::openAndTest(const PortChoice& choice, const LinkOptions& options,
                                           uint32_t answerLimitMs, PortStatus* openStatus) {
  std::shared_ptr<SerialPort> port = options.makePort();
  PortStatus status = port->open(choice.name);
  *openStatus = status;
  if (status != PortStatus::ok) return AttemptOutcome::cannotOpen;
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    port_ = port;
    portName_ = choice.name;
  }

  acceptInput_ = false;
  startReader(port, {options.receiveMode, options.replyPolicy, options.gateInput});
  std::shared_ptr<ReaderLife> life = reader_.life;
  bool started =
      pollUntil([&life] { return life->running.load(); }, kReaderStartPollMs, kReaderStartLimitMs);
  if (started) {
    if (options.gateInput) {
      sleepMs(kAcceptInputDelayMs);
      acceptInput_ = true;
    }
    sendCommand(portTestLineFor(choice));
    if (protocol_.portTestEvent.wait(answerLimitMs)) return AttemptOutcome::answered;
  }
  closeOwnPort(port);
  life->running = false;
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

BootloaderLink::FramedSend BootloaderLink::sendFramed(
    const uint8_t* data, size_t count, size_t slice, const std::function<void(size_t)>& sliceSent) {
  auto token = [](std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); };
  if (!sendData(token(kBlockStart), kBlockStart.size())) return FramedSend::startFailed;
  for (size_t done = 0; done < count; done += slice) {
    size_t part = std::min(slice, count - done);
    if (!sendData(data + done, part)) return FramedSend::dataFailed;
    if (sliceSent) sliceSent(part);
  }
  return sendData(token(kBlockEnd), kBlockEnd.size()) ? FramedSend::sent : FramedSend::endFailed;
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

void BootloaderLink::startReader(std::shared_ptr<SerialPort> port, ReaderSetup setup) {
  reader_.life = std::make_shared<ReaderLife>();
  reader_.thread = std::thread(&BootloaderLink::readerMain, this, std::move(port), reader_.life,
                               std::move(setup));
}

bool BootloaderLink::waitForReaderEnd() {
  if (!reader_.thread.joinable()) return true;
  if (reader_.life->done.wait(kReaderEndLimitMs)) {
    reader_.thread.join();
    return true;
  }
  // Kept to be joined at shutdown; this attempt counts as failed.
  strayReaders_.push_back(std::move(reader_));
  reader_ = ReaderThread{};
  return false;
}

void BootloaderLink::readerMain(std::shared_ptr<SerialPort> port, std::shared_ptr<ReaderLife> life,
                                ReaderSetup setup) {
  if (hooks_.byteAccepted) hooks_.byteAccepted();
  ReplyRules rules(protocol_, download_,
                   {hooks_.byteAccepted, hooks_.startDownload, [this] { return state_.imagePath; }},
                   setup.policy);
  rules.onRefusal(hooks_.refused);
  life->running = true;
  if (hooks_.byteAccepted) hooks_.byteAccepted();
  // The driver's arm and burst-end requests are skipped while an erase is
  // awaited.
  auto driverNotified = [this] { return protocol_.eraseState != kEraseAwaited; };
  while (!state_.stopRequested) {
    InputState input = port->waitForBurst(kWaitForever, driverNotified());
    if (input == InputState::closed) break;
    if (input == InputState::timeout) continue;
    if (!readBurst(*port, rules, *life, setup)) break;
    port->endBurst(driverNotified());
  }
  {
    std::lock_guard<std::mutex> lock(life->endMutex);
    if (life->abandoned) {
      port->close();
    } else {
      reportUnaskedEnd(port, *life);
      closeOwnPort(port);
    }
  }
  life->running = false;
  life->done.set();
}

// Still the link's port: nobody closed it on purpose, and it was not "task 0"
// either, so the handheld hung up.
void BootloaderLink::reportUnaskedEnd(const std::shared_ptr<SerialPort>& port,
                                      const ReaderLife& life) {
  bool unasked = false;
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    unasked = port_ == port;
  }
  if (unasked && !life.sawTaskZero && !state_.stopRequested && hooks_.linkLost) hooks_.linkLost();
}

// Reads bytes until the pending line is empty again. One pass per byte; a
// pass with nothing received waits up to 10 ms for the next byte, or until
// the next byte when a pass without one would change nothing (the line feed
// left after a line's carriage return keeps the line pending between the
// bootloader's answers). Returns false when the link must end ("task 0" or a
// closed port).
bool BootloaderLink::readBurst(SerialPort& port, ReplyRules& rules, ReaderLife& life,
                               const ReaderSetup& setup) {
  ReceiveMode* mode = setup.mode.get();
  rules.beginBurst();
  do {
    // Asked before every byte: a block reply may follow its command's echo
    // within one burst.
    ReceiveMode::Result taken = mode ? mode->receive(port) : ReceiveMode::Result::notMine;
    if (taken == ReceiveMode::Result::portClosed) return false;
    if (taken == ReceiveMode::Result::received) {
      // The mode read the data itself; what it left is the next burst's.
      rules.beginBurst();
      break;
    }
    int byte = port.readByte();
    if (byte == SerialPort::kPortClosed) return false;
    bool accepted = byte >= 0 && (!setup.gateInput || acceptInput_);
    if (rules.pass(accepted ? byte : ReplyRules::kNoByte) == ReplyRules::Outcome::taskZero) {
      life.sawTaskZero = true;
      return false;
    }
    if (byte >= 0) continue;
    uint32_t waitMs = rules.idlePassMatters() ? kReaderPassPauseMs : kWaitForever;
    if (port.waitForInput(waitMs) == InputState::closed) return false;
  } while (rules.linePending() && life.running);
  return true;
}

}  // namespace vk
