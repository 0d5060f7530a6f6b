#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "session/session_fixture.h"

namespace vk::test {
namespace {

struct PowerCase {
  const char* name;
  int ac;  // -1: the read fails
  int result;
  bool page;
};

class PowerStatusCheck : public SessionTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerStatusCheck, ShowsTheWarningOnlyOffline) {
  rapi.acLineStatus = GetParam().ac;
  ui.powerPage = [](const auto&) { return 1; };  // cancel
  EXPECT_EQ(session.checkDevicePower(), GetParam().result);
  EXPECT_EQ(log.only("power page").size(), GetParam().page ? 1u : 0u);
  EXPECT_TRUE(log.only("power without").empty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, PowerStatusCheck,
                         ::testing::Values(PowerCase{"online", 1, kPowerGoOn, false},
                                           PowerCase{"unknown", 255, kPowerGoOn, false},
                                           PowerCase{"readFails", -1, kPowerUnreadable, false},
                                           PowerCase{"offlineCancelled", 0, kPowerCancelled, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Waits (wall time) until `done` holds.
template <typename Condition>
bool eventually(Condition done, int limitMs = 5000) {
  for (int waited = 0; waited < limitMs; waited += 5) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST_F(SessionTest, NextWaitsForTheAdapterThatThePollSees) {
  rapi.acLineStatus = kAcOffline;
  bool refusedWhileOffline = false;
  bool pollEnabledNext = false;
  ui.powerPage = [&](const std::function<bool()>& nextAllowed) {
    refusedWhileOffline = !nextAllowed();
    EXPECT_TRUE(eventually([&] { return ui.disabled > 0; }));
    rapi.acLineStatus = kAcOnline;  // the adapter goes in while the page waits
    pollEnabledNext = eventually([&] { return ui.enabled > 0; });
    return nextAllowed() ? 0 : 1;
  };
  EXPECT_EQ(session.checkDevicePower(), kPowerGoOn);
  EXPECT_TRUE(refusedWhileOffline);
  EXPECT_TRUE(pollEnabledNext);
}

TEST_F(SessionTest, NextLeavesWhenThePowerCannotBeRead) {
  rapi.acLineStatus = kAcOffline;
  ui.powerPage = [&](const std::function<bool()>& nextAllowed) {
    rapi.acLineStatus = -1;
    return nextAllowed() ? 0 : 1;
  };
  EXPECT_EQ(session.checkDevicePower(), kPowerGoOn);
}

TEST_F(SessionTest, PollEndsWithStopRequested) {
  rapi.acLineStatus = kAcOffline;
  ui.powerPage = [](const auto&) { return 1; };
  session.checkDevicePower();
  state.stopRequested = true;
  std::this_thread::sleep_for(scaled(5 * 100) + std::chrono::milliseconds(50));
  int reads = rapi.powerReads;
  std::this_thread::sleep_for(scaled(5 * 100) + std::chrono::milliseconds(50));
  EXPECT_EQ(rapi.powerReads, reads);
}

}  // namespace
}  // namespace vk::test
