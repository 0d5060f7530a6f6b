#include "sim/device_state.h"

#include <chrono>

namespace vk::sim {
namespace {

// Oldest lines are forgotten beyond this many (a full 64 MB download sends
// about two thousand).
constexpr size_t kMaxRecordedLines = 1u << 16;
constexpr size_t kMaxRecordedBlocks = 1u << 16;

}  // namespace

void DeviceState::addLine(const std::string& line,
                          std::chrono::steady_clock::time_point receivedAt) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lines_.size() == kMaxRecordedLines) lines_.pop_front();
    lines_.push_back({line, receivedAt});
  }
  lineAdded_.notify_all();
}

void DeviceState::extendLastLine(const std::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lines_.empty()) return;
    lines_.back().bytes += bytes;
  }
  lineAdded_.notify_all();
}

std::vector<std::string> DeviceState::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  out.reserve(lines_.size());
  for (const TimedLine& line : lines_) out.push_back(line.bytes);
  return out;
}

std::vector<TimedLine> DeviceState::timedLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

bool DeviceState::anyLineContains(const std::string& text) const {
  for (const TimedLine& line : lines_) {
    if (line.bytes.find(text) != std::string::npos) return true;
  }
  return false;
}

bool DeviceState::waitForLine(const std::string& text, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return lineAdded_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return anyLineContains(text); });
}

bool DeviceState::erase(uint32_t address, uint32_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!flash_.erase(address, length)) return false;
  ++eraseCount_;
  return true;
}

bool DeviceState::writeBlock(uint32_t address, const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!flash_.write(address, data.data(), data.size())) return false;
  if (blocks_.size() < kMaxRecordedBlocks) {
    blocks_.push_back({address, static_cast<uint32_t>(data.size())});
  }
  return true;
}

bool DeviceState::read(uint32_t address, uint32_t length, std::vector<uint8_t>* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flash_.read(address, length, out);
}

bool DeviceState::contains(uint32_t address, uint64_t length) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flash_.contains(address, length);
}

std::vector<uint8_t> DeviceState::flash() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flash_.bytes();
}

int DeviceState::countBlockArrival() {
  std::lock_guard<std::mutex> lock(mutex_);
  return blockArrivals_++;
}

int DeviceState::blockArrivals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blockArrivals_;
}

std::vector<BlockRecord> DeviceState::blocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_;
}

int DeviceState::eraseCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return eraseCount_;
}

void DeviceState::setUnlocked() {
  std::lock_guard<std::mutex> lock(mutex_);
  unlocked_ = true;
}

bool DeviceState::unlocked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unlocked_;
}

void DeviceState::setRanImage() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ranImage_ = true;
  }
  if (onRanImage) onRanImage();
}

bool DeviceState::ranImage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ranImage_;
}

}  // namespace vk::sim
