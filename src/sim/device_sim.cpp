#include "sim/device_sim.h"

#include <thread>

#include "platform/clock.h"
#include "sim/bootloader.h"
#include "sim/device_state.h"
#include "sim/pty_link.h"

namespace vk::sim {
namespace {

FlashModel initialFlash(const SimConfig& config) {
  if (config.initialFlash.empty()) {
    return FlashModel::factoryImage(config.flashBytes, config.identityRecord, config.oemLanguage,
                                    config.oem);
  }
  std::vector<uint8_t> bytes = config.initialFlash;
  bytes.resize(config.flashBytes, kErasedByte);
  return FlashModel(std::move(bytes));
}

// How often a chatty handheld sends a byte of its own (wall time).
constexpr std::chrono::milliseconds kChatterEvery{10};

// After data block `afterBlock` has arrived, a zero byte every kChatterEvery
// until the link stops: a handheld that keeps talking after a failure.
void chatter(PtyLink& link, const DeviceState& state, int afterBlock) {
  static const char kZero = 0;
  while (link.pause(kChatterEvery)) {
    if (state.blockArrivals() > afterBlock) link.write(&kZero, 1);
  }
}

}  // namespace

struct DeviceSim::Runner {
  Runner(const SimConfig& config, PtyLink& link, DeviceState& state)
      : bootloader(config, link, state), thread([this] { bootloader.run(); }) {
    int afterBlock = config.faults.chatterAfterBlock;
    if (afterBlock >= 0) {
      chatterThread =
          std::thread([&link, &state, afterBlock] { chatter(link, state, afterBlock); });
    }
  }
  void join() {
    if (thread.joinable()) thread.join();
    if (chatterThread.joinable()) chatterThread.join();
  }
  Bootloader bootloader;
  std::thread thread;
  std::thread chatterThread;
};

DeviceSim::DeviceSim(SimConfig config)
    : config_(std::move(config)),
      state_(std::make_unique<DeviceState>(initialFlash(config_))),
      link_(std::make_unique<PtyLink>()) {}

DeviceSim::~DeviceSim() {
  stop();
}

bool DeviceSim::start() {
  if (runner_ || os_ || link_->stopping()) return false;
  if (!link_->open(config_.linkPath)) return false;
  link_->configure(config_.bytesPerSecond, timeScale(), config_.faults.dropAfterBytes);
  if (config_.os.enabled) {
    os_ = std::make_unique<OsSide>(config_.os, [this] { bootBootloader(); });
    // After "task 0" the written system starts and connects again.
    state_->onRanImage = [os = os_.get()] { os->systemStarted(); };
    return os_->start();
  }
  bootBootloader();
  return true;
}

// The bootloader comes up with nothing of what was sent while the system ran.
void DeviceSim::bootBootloader() {
  std::lock_guard<std::mutex> lock(bootMutex_);
  if (runner_ || stopped_) return;
  link_->discardInput();
  runner_ = std::make_unique<Runner>(config_, *link_, *state_);
}

void DeviceSim::stop() {
  if (os_) os_->stop();
  std::lock_guard<std::mutex> lock(bootMutex_);
  stopped_ = true;
  link_->requestStop();
  if (runner_) runner_->join();
  link_->close();
}

uint16_t DeviceSim::rapiPort() const {
  return os_ ? os_->port() : 0;
}

bool DeviceSim::inBootloader() const {
  std::lock_guard<std::mutex> lock(bootMutex_);
  return runner_ != nullptr;
}

std::string DeviceSim::portPath() const {
  return link_->portPath();
}
std::string DeviceSim::slavePath() const {
  return link_->slavePath();
}
std::vector<uint8_t> DeviceSim::flash() const {
  return state_->flash();
}
std::vector<uint8_t> DeviceSim::flashBytes(uint32_t address, uint32_t length) const {
  std::vector<uint8_t> bytes;
  state_->read(address, length, &bytes);
  return bytes;
}
std::vector<std::string> DeviceSim::commandLines() const {
  return state_->lines();
}
std::vector<TimedLine> DeviceSim::timedLines() const {
  return state_->timedLines();
}
bool DeviceSim::sendUnprompted(const std::string& bytes) {
  return link_->write(bytes.data(), bytes.size());
}
std::vector<BlockRecord> DeviceSim::blocks() const {
  return state_->blocks();
}
int DeviceSim::blockArrivals() const {
  return state_->blockArrivals();
}
int DeviceSim::eraseCount() const {
  return state_->eraseCount();
}
bool DeviceSim::unlocked() const {
  return state_->unlocked();
}
bool DeviceSim::ranImage() const {
  return state_->ranImage();
}
uint64_t DeviceSim::bytesReceived() const {
  return link_->received();
}
uint64_t DeviceSim::bytesSent() const {
  return link_->sent();
}
bool DeviceSim::hungUp() const {
  return link_->hungUp();
}

bool DeviceSim::waitForLine(const std::string& text, uint32_t timeoutMs) const {
  return state_->waitForLine(text, timeoutMs);
}

}  // namespace vk::sim
