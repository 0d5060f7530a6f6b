// The one connection to the handheld's bootloader: the opener that finds
// the port and passes the port test, the single writer, and the reader
// thread that feeds received bytes to the reply rules.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "flash/observer.h"
#include "flash/protocol_state.h"
#include "flash/receive_mode.h"
#include "flash/reply_rules.h"
#include "flash/wizard_state.h"
#include "platform/event.h"
#include "platform/serial_port.h"

namespace vk {

enum class LinkKind { serial, usb };

struct PortChoice {
  std::string name;
  LinkKind kind = LinkKind::serial;
};

// The link kind a port name implies: the USB serial device names (and on
// POSIX the USB-serial nodes) are USB, everything else is serial.
PortChoice portChoiceFor(const std::string& name);

// The port-test line that goes with a port.
std::string_view portTestLineFor(const PortChoice& port);

// Port order when none is given: COM1, USB 001, USB 002, COM2 on Windows.
std::vector<PortChoice> defaultPortChoices();

struct LinkOptions {
  // The attempts cycle through these ports.
  std::vector<PortChoice> ports = defaultPortChoices();
  // Stops the synchronisation service's processes before a later probe.
  std::function<void()> stopActiveSync;
  std::function<std::unique_ptr<SerialPort>()> makePort = makeSerialPort;
  // Asked by the reader before it receives; none: lines only.
  std::shared_ptr<ReceiveMode> receiveMode;
  // The reader's rules (the patch tool's reader is a narrower variation).
  ReplyPolicy replyPolicy;
  // Stop the synchronisation service's processes on every open, the first
  // probe included.
  bool stopActiveSyncAlways = false;
  // Received bytes count only once the pause before the port test is over;
  // off: no pause, the reader keeps every byte from its start.
  bool gateInput = true;
  // Runs after the unlock sequence on the port that answered.
  std::function<void(const PortChoice&)> afterUnlock;
};

class BootloaderLink {
 public:
  struct Hooks {
    std::function<void()> byteAccepted;                     // re-arms the progress watchdog
    std::function<void()> startDownload;                    // the download-start echo arrived
    std::function<void(const LinkAttemptReport&)> attempt;  // an attempt starts or ends
    std::function<void()> refused;   // the handheld refused the awaited erase or block
    std::function<void()> linkLost;  // the reader ended on a closed port, unasked
  };

  BootloaderLink(WizardState& state, ProtocolState& protocol, DownloadContext& download,
                 Hooks hooks);
  ~BootloaderLink();
  BootloaderLink(const BootloaderLink&) = delete;
  BootloaderLink& operator=(const BootloaderLink&) = delete;

  // Eight attempts over the given ports; true when a port answered the port
  // test and the unlock sequence was sent.
  bool open(const LinkOptions& options);

  // One port test on one port and nothing more (no unlock sequence, no
  // pauses between attempts): the port opened with `options`, its reader
  // started, the test line sent and its answer awaited for `answerLimitMs`
  // (nominal); the port is closed again and the reader ended.
  AttemptOutcome testPort(const PortChoice& choice, const LinkOptions& options,
                          uint32_t answerLimitMs, PortStatus* openStatus);

  // Writes a command line ("Draw image version" is skipped by rule).
  bool sendCommand(std::string_view line);
  // Writes image data; always transmitted.
  bool sendData(const uint8_t* data, size_t count);

  // A data block as the bootloader takes it: "JEXS", the bytes in writes of
  // `slice` bytes, "JEXE". After a failed data write nothing more is sent,
  // so the handheld never takes a short block for a whole one. `sliceSent`
  // hears of every slice written.
  enum class FramedSend { sent, startFailed, dataFailed, endFailed };
  FramedSend sendFramed(const uint8_t* data, size_t count, size_t slice,
                        const std::function<void(size_t)>& sliceSent = {});

  // Drops the received bytes not yet read (a reply no longer wanted).
  void purgeInput();

  bool portOpen() const;
  // Ends the link: the port is closed exactly once, pending I/O is woken.
  void closePort();
  // Closes the port and waits for the reader to end.
  void shutdown();

  // The current attempt's reader runs its loop.
  bool readerRunning() const;
  std::string portName() const;

 private:
  // One attempt's reader: its own running flag and end signal, shared by the
  // thread and the link, so a reader that outlives its attempt never
  // touches the next attempt's.
  // A reader let go at shutdown (`abandoned`, under `endMutex`) no longer
  // touches the link: it only closes its own port and signals its end.
  struct ReaderLife {
    std::atomic<bool> running{false};
    std::atomic<bool> sawTaskZero{false};
    Event done{Event::Reset::manual};
    std::mutex endMutex;
    bool abandoned = false;
  };
  struct ReaderThread {
    std::thread thread;
    std::shared_ptr<ReaderLife> life;
  };

  AttemptOutcome attempt(const PortChoice& choice, const LinkOptions& options,
                         PortStatus* openStatus);
  // Opens the port and sends the port test; on an answer the port stays
  // open, otherwise it is closed and its reader told to end.
  AttemptOutcome openAndTest(const PortChoice& choice, const LinkOptions& options,
                             uint32_t answerLimitMs, PortStatus* openStatus);
  void report(LinkAttemptReport report) const;
  bool write(const uint8_t* data, size_t count);
  // What one attempt's reader is given besides its port.
  struct ReaderSetup {
    std::shared_ptr<ReceiveMode> mode;
    ReplyPolicy policy;
    bool gateInput = true;
  };
  void startReader(std::shared_ptr<SerialPort> port, ReaderSetup setup);
  bool waitForReaderEnd();
  void joinStrayReaders();
  void readerMain(std::shared_ptr<SerialPort> port, std::shared_ptr<ReaderLife> life,
                  ReaderSetup setup);
  bool readBurst(SerialPort& port, ReplyRules& rules, ReaderLife& life, const ReaderSetup& setup);
  void reportUnaskedEnd(const std::shared_ptr<SerialPort>& port, const ReaderLife& life);
  void closeOwnPort(const std::shared_ptr<SerialPort>& port);
  void sendUnlockSequence(LinkKind kind);

  WizardState& state_;
  ProtocolState& protocol_;
  DownloadContext& download_;
  Hooks hooks_;

  mutable std::mutex portMutex_;
  std::shared_ptr<SerialPort> port_;
  std::string portName_;

  std::atomic<bool> acceptInput_{false};
  ReaderThread reader_;
  std::vector<ReaderThread> strayReaders_;  // readers that outlived their limit
};

}  // namespace vk
