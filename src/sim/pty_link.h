// The handheld's end of the serial link: the master side of a pseudo-terminal.
// The sim keeps a slave descriptor open itself, so a client closing and
// reopening the port never hangs the link up. Every wait also watches a wake
// pipe, so requestStop() frees the bootloader thread at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/byte_pacer.h"

namespace vk::sim {

class PtyLink {
 public:
  PtyLink() = default;
  ~PtyLink();
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;

  // Opens the pseudo-terminal in raw mode and, when `linkPath` is not empty,
  // points that symlink at its slave.
  bool open(const std::string& linkPath);
  void close();
  std::string slavePath() const { return slavePath_; }
  std::string portPath() const { return linkPath_.empty() ? slavePath_ : linkPath_; }

  // Rates in bytes per nominal second (0: unpaced); hang up after
  // `dropAfterBytes` received bytes (negative: never).
  void configure(double bytesPerSecond, double timeScale, int64_t dropAfterBytes);

  // Thread-safe: every current and later wait returns false.
  void requestStop();
  bool stopping() const { return stop_.load(); }

  // The next received byte; false once stopping.
  bool readByte(uint8_t* byte);
  // Writes every byte (paced); false when stopping or hung up.
  bool write(const void* data, size_t count);
  // Drops every byte received so far and not yet read (a rebooting handheld
  // loses what was sent to it while it ran its system).
  void discardInput();
  // Hangs the link up for good, as the drop fault does.
  void dropLink() { hangUp(); }
  // Waits `duration` of wall time; false when stopping.
  bool pause(std::chrono::nanoseconds duration);

  uint64_t received() const { return received_.load(); }
  uint64_t sent() const { return sent_.load(); }
  bool hungUp() const { return hungUp_.load(); }

 private:
  bool fillInbox();
  // Bytes the next read may take: pacing and the drop fault allowing. 0 after
  // a wait when none may.
  size_t readAllowance();
  bool dropReached() const;
  // Waits until the master is ready for `events`; false when woken by a stop
  // or when the master reports a hang-up (after a short pause).
  bool waitForMaster(short events);
  bool waitForWake(std::chrono::nanoseconds limit);  // true when woken (stop)
  void hangUp();

  static constexpr size_t kInboxBytes = 4096;
  int master_ = -1;
  int slave_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::string slavePath_;
  std::string linkPath_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hungUp_{false};
  std::atomic<uint64_t> received_{0};
  std::atomic<uint64_t> sent_{0};
  int64_t dropAfterBytes_ = -1;
  BytePacer inPacer_;
  BytePacer outPacer_;
  uint8_t inbox_[kInboxBytes] = {};
  size_t inboxPos_ = 0;
  size_t inboxEnd_ = 0;
};

}  // namespace vk::sim
