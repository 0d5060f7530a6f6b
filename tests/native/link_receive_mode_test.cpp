// A receive mode installed on the link takes block data off the port itself;
// what the bootloader sends after the counted bytes goes back to the line
// reception.
#include <atomic>
#include <mutex>
#include <string>

#include "native/engine_fixture.h"

namespace vk::testing {
namespace {

// Once armed, skips to the block's start mark and then takes `count` bytes.
class CountedBlockMode : public ReceiveMode {
 public:
  explicit CountedBlockMode(size_t count) : count_(count) {}
  Result receive(SerialPort& port) override {
    if (!armed) return Result::notMine;
    std::string seen;
    while (data.size() < count_) {
      int byte = port.readByte();
      if (byte == SerialPort::kPortClosed) return Result::portClosed;
      if (byte < 0) {
        if (port.waitForInput(kLimitMs) != InputState::ready) break;
        continue;
      }
      if (seen.size() < 3 || seen.compare(seen.size() - 3, 3, "EXS") != 0) {
        seen.push_back(static_cast<char>(byte));
        continue;
      }
      data.push_back(static_cast<char>(byte));
    }
    armed = false;
    taken.set();
    return Result::received;
  }
  static constexpr uint32_t kLimitMs = 2000;
  std::atomic<bool> armed{false};
  std::string data;  // read by the test after `taken`
  Event taken;

 private:
  size_t count_;
};

TEST_F(EngineTest, ReceiveModeTakesTheCountedBytesAndLeavesTheEndTokenToTheLines) {
  sim::SimConfig config = simConfig();
  config.identityRecord = "Lumo 7150 WBT GER";
  startSim(config);
  makeEngine();
  auto mode = std::make_shared<CountedBlockMode>(17);
  LinkOptions options = linkOptions();
  options.receiveMode = mode;
  ASSERT_TRUE(engine_->openBootloaderLink(options));

  mode->armed = true;
  ASSERT_TRUE(engine_->link().sendCommand(protocol::readRequest(0x22800, 17)));
  ASSERT_TRUE(mode->taken.wait(20000));
  EXPECT_EQ(mode->data, "Lumo 7150 WBT GER");
  // The end token was not the mode's: the line rules saw it.
  auto& protocol = engine_->protocol();
  for (int i = 0; i < 200 && protocol.identityReply.get().empty(); ++i) sleepMs(100);
  EXPECT_EQ(protocol.identityReply.get(), "JEXE");
  engine_->shutdown();
}

}  // namespace
}  // namespace vk::testing
