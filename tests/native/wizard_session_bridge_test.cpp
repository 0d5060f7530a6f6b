// The wizard's bridge onto the device session: its power reads each open and
// close their own remote API connection (the device data step closes the
// one before), one read at a time.
#include <gtest/gtest.h>

#include <thread>

#include "native/scripted_page_host.h"
#include "native/wizard_fixture.h"
#include "session/session_fakes.h"
#include "wizard/session/session_bridge.h"

namespace vk::test {
namespace {

constexpr int kUnreadable = -1;
constexpr int kReadsPerThread = 20;

// A remote API that notes each power read in the call log and refuses it
// while no connection is open.
class ConnectionAwareRemoteApi : public FakeRemoteApi {
 public:
  explicit ConnectionAwareRemoteApi(CallLog& log) : FakeRemoteApi(log), log_(log) {}
  RapiResult initEx(RapiInitRecord& record) override {
    open_ = true;
    return FakeRemoteApi::initEx(record);
  }
  RapiResult uninit() override {
    open_ = false;
    return FakeRemoteApi::uninit();
  }
  bool getSystemPowerStatusEx(PowerStatus* status, bool refresh) override {
    log_.add("power");
    return open_ && FakeRemoteApi::getSystemPowerStatusEx(status, refresh);
  }

 private:
  CallLog& log_;
  std::atomic<bool> open_{false};
};

class SessionBridgeTest : public ::testing::Test {
 protected:
  SessionBridgeTest() { bridge.bind(state); }

  CallLog log;
  ConnectionAwareRemoteApi rapi{log};
  MemorySettingsStore store;
  FakeProcessControl processes{log};
  vk::testing::ScriptedPageHost host;
  UiStrings strings = vk::testing::testStrings();
  PageContents contents{strings};
  WizardState state;
  SessionBridge bridge{rapi, store, processes, host, contents};
};

struct PowerCase {
  int acLineStatus;
  std::optional<uint8_t> expected;
};

class SessionBridgePower : public SessionBridgeTest,
                           public ::testing::WithParamInterface<PowerCase> {};

TEST_P(SessionBridgePower, ReadsInsideItsOwnConnectionAfterTheSessionClosedIt) {
  rapi.acLineStatus = GetParam().acLineStatus;
  bridge.endRemoteSession();  // as the device data step leaves it
  EXPECT_EQ(bridge.readAcLineStatus(), GetParam().expected);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"uninit", "init 12", "power", "uninit"}));
}

INSTANTIATE_TEST_SUITE_P(AcLine, SessionBridgePower,
                         ::testing::Values(PowerCase{kAcOnline, uint8_t{kAcOnline}},
                                           PowerCase{kAcOffline, uint8_t{kAcOffline}},
                                           PowerCase{kUnreadable, std::nullopt}));

// The flow's read and the Power warning page's poll never share a connection.
TEST_F(SessionBridgeTest, ConcurrentReadsEachKeepTheirConnection) {
  auto reads = [this] {
    for (int i = 0; i < kReadsPerThread; ++i) EXPECT_EQ(bridge.readAcLineStatus(), kAcOnline);
  };
  std::thread poll(reads);
  reads();
  poll.join();
  std::vector<std::string> entries = log.entries();
  ASSERT_EQ(entries.size(), 3u * 2 * kReadsPerThread);
  for (size_t i = 0; i < entries.size(); i += 3) {
    EXPECT_EQ(entries[i + 1], "power");
    EXPECT_EQ(entries[i + 2], "uninit");
  }
}

}  // namespace
}  // namespace vk::test
