// The virtual handheld: the Lumo's bootloader answering its command protocol
// on a POSIX pseudo-terminal. Clients open portPath() as their serial port.
//
// Flash layout of a fresh device (everything else reads 0xFF, as erased):
// - 0x22800: the identity record text, then one zero byte.
// - 0x3DC00: the OEM information block: the three-letter OEM language code
//   right before "JEX OEM", zero bytes up to 0x3DD00. No block (erased flash)
//   when the OEM language is empty.
//
// The sim keeps a slave descriptor of its own open, so clients may close and
// reopen the port freely. A client that marks the port exclusive (TIOCEXCL)
// must clear the mark (TIOCNXCL) before it closes: the terminal stays open, so
// the mark would outlive the client and refuse its next open (EBUSY) unless it
// runs as root. flock() on the descriptor has no such after-effect.
//
// Unlock: the lines "password QRVTOLMEX", "ew DC386857", "9CAE8BEF" and "."
// received one right after the other unlock the flash commands for the rest
// of the session; any other line in between starts the sequence again.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/os_side.h"

namespace vk::sim {

constexpr uint32_t kIdentityRecordAddress = 0x22800;
constexpr uint32_t kOemBlockAddress = 0x3DC00;
constexpr uint32_t kOemBlockBytes = 0x100;
// Longest command line; a longer one is cut and handled as a line of its own.
constexpr size_t kMaxLineBytes = 4096;
// Largest data block a "wdata" or "rbmc" may announce.
constexpr uint32_t kMaxBlockBytes = 1u << 20;

// What goes wrong in the middle of an "rbmc" reply's data.
enum class ReadFault {
  none,
  noise,     // two stray bytes among the data (a long block)
  zeroByte,  // one zero byte among the data (a long block)
  dropLink,  // half the data, then the link hangs up for good
  silence,   // half the data, then nothing more for that reply
};

struct Faults {
  bool failErase = false;         // answer the erase with "F   "
  int failBlock = -1;             // answer data block N (0-based, in arrival order) with "F   "
  int silentAfterBlock = -1;      // after receiving block N, answer nothing more (no echo either)
  int64_t dropAfterBytes = -1;    // hang up the link after N received bytes (for good)
  bool strayBytes = false;        // stray bytes and zero bytes between answer lines
  size_t longLineBytes = 0;       // after the port-test echo, send a line of N bytes, no terminator
  bool ignorePortTest = false;    // never answer/echo the port test
  bool omitFileLine = false;      // do not report ":F=" before the download-start echo
  std::string reportAddress;      // when set: report ":A=<text>" before the download-start echo
  std::string silentFromLine;     // when set: from the first line containing it, answer nothing
  int64_t corruptWrittenAt = -1;  // flip the bits of the byte a block writes at this address
  ReadFault readFault = ReadFault::none;
  int readFaultFrom = 0;     // the first "rbmc" reply (0-based) that carries the read fault
  int readFaultReplies = 1;  // how many replies in a row carry it
  // A read ("rbmc") whose line contains `cutReadLine` sends only its first
  // `cutReadKeep` data bytes and no end token (the reply breaks off).
  std::string cutReadLine;
  size_t cutReadKeep = 0;
  // Sent right after the "JEXE" of every "rbmc" reply (an independent
  // bootloader ends its block replies with a line end).
  std::string afterBlockEnd;
  // The "rbmc" request whose line contains `holdReadLine` (its occurrence
  // `holdReadOccurrence`, 0-based) is held back this long (nominal ms)
  // before its echo and reply; later lines wait behind it.
  std::string holdReadLine;
  int holdReadOccurrence = 0;
  uint32_t holdReadMs = 0;
  // The erase is carried out and then answered "F   " (the first
  // `eraseThenFailTimes` erases; -1: every one).
  bool eraseThenFail = false;
  int eraseThenFailTimes = -1;
  // The first "rbmc" reply whose line contains `flipReadLine` carries the
  // data byte at `flipReadOffset` with its bits flipped (framed and counted
  // as asked: only a comparison finds it).
  std::string flipReadLine;
  size_t flipReadOffset = 0;
  // The port test's echo comes this long (nominal ms) after the line.
  uint32_t portTestDelayMs = 0;
  // How many writes corruptWrittenAt spoils (-1: every one).
  int corruptWrites = -1;
};

// Where the OEM block stands and what surrounds its code: "<before><code>JEX
// OEM<after>", zero bytes up to the block's end.
struct OemLayout {
  uint32_t address = kOemBlockAddress;
  std::string before;  // line noise or other text right before the code
  std::string after;   // text after the marker
  // When 0..255: this byte fills the reserved area (0x30000 up to the end of
  // the last reserved-area read) before the block is placed, so no read
  // there looks erased.
  int reservedFill = -1;
};

struct SimConfig {
  size_t flashBytes = 64u << 20;                     // flash model, initially 0xFF
  std::string identityRecord = "Lumo 7150 NBT ENG";  // written at kIdentityRecordAddress
  std::string oemLanguage = "ENG";                   // OEM block at oem.address
  OemLayout oem;
  // 0: unthrottled; else the link's byte rate both ways, in bytes per nominal
  // second (wall rate = bytesPerSecond / time scale, the scale read at start).
  double bytesPerSecond = 0;
  uint32_t eraseMs = 1000;    // nominal time an erase takes (scaled by VK_TIME_SCALE)
  bool requireUnlock = true;  // refuse flash commands with "F   " until unlocked
  Faults faults;
  std::string linkPath;  // make this symlink to the pty slave if not empty
  // When not empty: the whole initial flash (padded with 0xFF or cut to
  // flashBytes); the identity record and OEM block are then not written.
  std::vector<uint8_t> initialFlash;
  // The operating-system side (os.enabled): the handheld starts in its
  // system with the bootloader silent until WriteArea reboots it.
  OsConfig os;
  // Called on the bootloader thread with every received command line.
  std::function<void(const std::string&)> lineObserver;
};

// A received command line (exact bytes) and when its last byte arrived.
struct TimedLine {
  std::string bytes;
  std::chrono::steady_clock::time_point receivedAt;
};

struct BlockRecord {
  uint32_t address;
  uint32_t length;
};

class DeviceState;
class PtyLink;

class DeviceSim {
 public:
  explicit DeviceSim(SimConfig config = {});
  ~DeviceSim();  // stops
  DeviceSim(const DeviceSim&) = delete;
  DeviceSim& operator=(const DeviceSim&) = delete;

  // Opens the pty and starts the bootloader thread, or with os.enabled the
  // remote-API server (the bootloader starts at WriteArea). Once per DeviceSim.
  bool start();
  void stop();                   // wakes and joins the thread, closes the pty, removes the symlink
  std::string portPath() const;  // the slave path (or linkPath)
  std::string slavePath() const;
  std::vector<uint8_t> flash() const;  // a copy of the flash model
  // A copy of flash [address, address + length); empty when out of range.
  std::vector<uint8_t> flashBytes(uint32_t address, uint32_t length) const;
  std::vector<std::string> commandLines() const;  // every command line, exact bytes
  std::vector<TimedLine> timedLines() const;      // the same with their receive times
  // Queues bytes for the client as if the handheld had sent them before it
  // connected; call before any client opens the port.
  bool sendUnprompted(const std::string& bytes);
  std::vector<BlockRecord> blocks() const;  // data blocks written ("T   "), in order
  int blockArrivals() const;                // data blocks received, answered or not
  int eraseCount() const;                   // erases carried out
  bool unlocked() const;
  bool ranImage() const;           // "task 0" received
  uint64_t bytesReceived() const;  // since start, over every client session
  uint64_t bytesSent() const;      // since start, stray bytes and echoes included
  bool hungUp() const;             // the link was dropped (dropAfterBytes)
  // Waits (wall-clock ms, not scaled) until a received command line contains
  // `text`; lines received before the call count.
  bool waitForLine(const std::string& text, uint32_t timeoutMs) const;

  // The operating-system side (null unless os.enabled).
  OsSide* os() const { return os_.get(); }
  uint16_t rapiPort() const;
  bool inBootloader() const;

 private:
  struct Runner;
  SimConfig config_;
  std::unique_ptr<DeviceState> state_;
  std::unique_ptr<PtyLink> link_;
  std::unique_ptr<Runner> runner_;
  std::unique_ptr<OsSide> os_;
  mutable std::mutex bootMutex_;
  bool stopped_ = false;

  void bootBootloader();
};

}  // namespace vk::sim
