// What the reader asks of the port between bursts: one wait per burst (idle
// passes inside a burst use the plain wait), and no arm or burst-end
// notification while an erase is awaited.
#include <mutex>
#include <vector>

#include "native/engine_fixture.h"

namespace vk::testing {
namespace {

struct PortCall {
  enum Kind { waitBurst, endBurst } kind;
  bool notify;     // the flag the reader passed
  int eraseState;  // the protocol's erase state during the call
};

class BurstRecordingPort : public SerialPort {
 public:
  BurstRecordingPort(const ProtocolState* protocol, std::vector<PortCall>* calls, std::mutex* mutex)
      : inner_(makeSerialPort()), protocol_(protocol), calls_(calls), mutex_(mutex) {}
  PortStatus open(const std::string& name) override { return inner_->open(name); }
  bool write(const uint8_t* data, size_t count) override { return inner_->write(data, count); }
  InputState waitForInput(uint32_t ms) override { return inner_->waitForInput(ms); }
  InputState waitForBurst(uint32_t ms, bool rearm) override {
    record(PortCall::waitBurst, rearm);
    return inner_->waitForBurst(ms, rearm);
  }
  void endBurst(bool notify) override {
    record(PortCall::endBurst, notify);
    inner_->endBurst(notify);
  }
  int readByte() override { return inner_->readByte(); }
  void purgeInput() override { inner_->purgeInput(); }
  void close() override { inner_->close(); }
  bool isOpen() const override { return inner_->isOpen(); }

 private:
  void record(PortCall::Kind kind, bool flag) {
    std::lock_guard<std::mutex> lock(*mutex_);
    calls_->push_back({kind, flag, protocol_->eraseState});
  }
  std::unique_ptr<SerialPort> inner_;
  const ProtocolState* protocol_;
  std::vector<PortCall>* calls_;
  std::mutex* mutex_;
};

TEST_F(EngineTest, ReaderWaitsOncePerBurstAndKeepsTheDriverQuietDuringTheErase) {
  sim::SimConfig config = simConfig();
  config.eraseMs = 2000;  // bursts (the erase line's echo) arrive while it is awaited
  startSim(config);
  state_.imagePath = makeImage(180256);
  makeEngine();
  std::vector<PortCall> calls;
  std::mutex mutex;
  LinkOptions options = linkOptions();
  const ProtocolState* protocol = &engine_->protocol();
  options.makePort = [protocol, &calls, &mutex] {
    return std::make_unique<BurstRecordingPort>(protocol, &calls, &mutex);
  };
  ASSERT_TRUE(engine_->openBootloaderLink(options));
  ASSERT_EQ(engine_->runProgressPage([this] { engine_->runNormalWorker(); }), kPageFinished);
  engine_->shutdown();

  std::lock_guard<std::mutex> lock(mutex);
  size_t quiet = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    // Waits and burst ends alternate, starting with a wait.
    EXPECT_EQ(calls[i].kind, i % 2 == 0 ? PortCall::waitBurst : PortCall::endBurst) << i;
    if (!calls[i].notify) {
      ++quiet;
      EXPECT_EQ(calls[i].eraseState, kEraseAwaited) << i;
    }
  }
  EXPECT_GE(quiet, 2u);
  // Many bursts: the port test, the unlock echoes, the answers.
  EXPECT_GT(calls.size(), 20u);
}

}  // namespace
}  // namespace vk::testing
