// A reader that outlives its attempt (its port does not let it go after the
// close) must not touch the next attempt's reader, and must not hold up the
// end of the run for good.
#include <chrono>
#include <memory>

#include "native/engine_fixture.h"

namespace vk::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Shared with the port, which may outlive the test's engine.
struct Hold {
  Event release{Event::Reset::manual};
  Event returned{Event::Reset::manual};
};

// After close(), every wait and read of this port blocks until the hold is
// released, then reports the port closed.
class HeldAfterClosePort : public SerialPort {
 public:
  explicit HeldAfterClosePort(std::shared_ptr<Hold> hold)
      : inner_(makeSerialPort()), hold_(std::move(hold)) {}
  PortStatus open(const std::string& name) override { return inner_->open(name); }
  bool write(const uint8_t* data, size_t count) override { return inner_->write(data, count); }
  InputState waitForInput(uint32_t ms) override {
    InputState state = inner_->waitForInput(ms);
    return state == InputState::closed ? heldClosed() : state;
  }
  int readByte() override {
    int byte = inner_->readByte();
    if (byte != kPortClosed) return byte;
    heldClosed();
    return kPortClosed;
  }
  void purgeInput() override { inner_->purgeInput(); }
  void close() override { inner_->close(); }
  bool isOpen() const override { return inner_->isOpen(); }

 private:
  InputState heldClosed() {
    hold_->release.waitFor(std::chrono::seconds(60));
    hold_->returned.set();
    return InputState::closed;
  }
  std::unique_ptr<SerialPort> inner_;
  std::shared_ptr<Hold> hold_;
};

class EngineStrayReader : public EngineTest {
 protected:
  // Ports: a handheld that never answers the port test, whose first port is
  // held after its close, then the answering handheld. Attempt 1 leaves a
  // stray reader, attempt 2 gives up waiting for it, attempt 3 fails its
  // port test, attempt 4 comes up.
  void openPastAStray() {
    sim::SimConfig silent = simConfig();
    silent.faults.ignorePortTest = true;
    silentSim_ = std::make_unique<sim::DeviceSim>(silent);
    ASSERT_TRUE(silentSim_->start());
    startSim();
    makeEngine();
    LinkOptions options;
    options.ports = {{silentSim_->portPath(), LinkKind::usb}, {sim_->portPath(), LinkKind::usb}};
    auto made = std::make_shared<int>(0);
    options.makePort = [this, made]() -> std::unique_ptr<SerialPort> {
      if ((*made)++ == 0) return std::make_unique<HeldAfterClosePort>(hold_);
      return makeSerialPort();
    };
    ASSERT_TRUE(engine_->openBootloaderLink(options));
    ASSERT_EQ(linesWith("USB Port Test").size(), 1u);
    ASSERT_EQ(silentSim_->commandLines().size(), 2u);
  }

  void TearDown() override {
    hold_->release.set();
    EngineTest::TearDown();
    silentSim_.reset();
  }

  std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
  std::unique_ptr<sim::DeviceSim> silentSim_;
};

TEST_F(EngineStrayReader, EndingLateLeavesTheLiveReaderRunning) {
  openPastAStray();
  hold_->release.set();
  ASSERT_TRUE(hold_->returned.waitFor(std::chrono::seconds(10)));
  sleepMs(protocol::kReaderEndLimitMs);  // time for the stray to finish its end
  EXPECT_TRUE(engine_->link().readerRunning());
  EXPECT_TRUE(engine_->queryBootloaderIdentity());
  EXPECT_EQ(state_.device.modelId, "Zq Lumo q7150");
}

TEST_F(EngineStrayReader, DoesNotHoldUpTheEndOfTheRun) {
  openPastAStray();
  auto start = Clock::now();
  engine_->shutdown();
  auto took = Clock::now() - start;
  EXPECT_LT(took, scaled(protocol::kReaderEndLimitMs) * 2 + std::chrono::seconds(1));
  EXPECT_FALSE(hold_->returned.isSet());
  engine_.reset();
  // Let go, the stray ends on its own without the link.
  hold_->release.set();
  EXPECT_TRUE(hold_->returned.waitFor(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace vk::testing
