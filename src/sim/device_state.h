// What the virtual handheld holds and what it has seen, shared between the
// bootloader thread and the test or program that inspects it. Every member
// function takes the one lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/device_sim.h"
#include "sim/flash_model.h"

namespace vk::sim {

class DeviceState {
 public:
  explicit DeviceState(FlashModel flash) : flash_(std::move(flash)) {}

  void addLine(const std::string& line, std::chrono::steady_clock::time_point receivedAt);
  // The "\n" of a "\r\n" terminator that arrived after its line was handled.
  void extendLastLine(const std::string& bytes);
  std::vector<std::string> lines() const;
  std::vector<TimedLine> timedLines() const;
  bool waitForLine(const std::string& text, uint32_t timeoutMs) const;

  bool erase(uint32_t address, uint32_t length);
  bool writeBlock(uint32_t address, const std::vector<uint8_t>& data);
  bool read(uint32_t address, uint32_t length, std::vector<uint8_t>* out) const;
  bool contains(uint32_t address, uint64_t length) const;
  std::vector<uint8_t> flash() const;

  // Counts a received data block; returns its 0-based arrival index.
  int countBlockArrival();
  int blockArrivals() const;
  std::vector<BlockRecord> blocks() const;
  int eraseCount() const;
  void setUnlocked();
  bool unlocked() const;
  // "task 0": the handheld leaves its bootloader for the written system;
  // `onRanImage` (set before the bootloader starts) hears of it.
  void setRanImage();
  bool ranImage() const;
  std::function<void()> onRanImage;

 private:
  bool anyLineContains(const std::string& text) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable lineAdded_;
  FlashModel flash_;
  std::deque<TimedLine> lines_;
  std::vector<BlockRecord> blocks_;
  int blockArrivals_ = 0;
  int eraseCount_ = 0;
  bool unlocked_ = false;
  bool ranImage_ = false;
};

}  // namespace vk::sim
