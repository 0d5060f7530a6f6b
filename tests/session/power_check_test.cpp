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
                                           PowerCase{"unknownCancelled", 255, kPowerCancelled,
                                                     true},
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

// A status that cannot be read on Next is a lost link, never a go-ahead:
// the page ends and the caller shows Error 101.
TEST_F(SessionTest, NextWithAnUnreadablePowerIsALinkFailure) {
  rapi.acLineStatus = kAcUnknown;
  bool nextEndedThePage = false;
  ui.powerPage = [&](const std::function<bool()>& nextAllowed) {
    rapi.acLineStatus = -1;
    nextEndedThePage = nextAllowed();
    return nextEndedThePage ? 0 : 1;
  };
  EXPECT_EQ(session.checkDevicePower(), kPowerUnreadable);
  EXPECT_TRUE(nextEndedThePage);
}

// Unknown: the warning, with Next enabled from the start; Next goes on
// while the status stays unknown, and at once when the line is on.
struct UnknownCase {
  const char* name;
  int acOnNext;
  bool goesOn;
};

class UnknownPowerStatus : public SessionTest, public ::testing::WithParamInterface<UnknownCase> {};

TEST_P(UnknownPowerStatus, WarnsWithNextEnabled) {
  rapi.acLineStatus = kAcUnknown;
  bool enabledAtOnce = false;
  bool allowed = false;
  ui.powerPage = [&](const std::function<bool()>& nextAllowed) {
    enabledAtOnce = ui.enabled > 0 && ui.disabled == 0;
    rapi.acLineStatus = GetParam().acOnNext;
    allowed = nextAllowed();
    return allowed ? 0 : 1;
  };
  EXPECT_EQ(session.checkDevicePower(), GetParam().goesOn ? kPowerGoOn : kPowerCancelled);
  EXPECT_EQ(log.only("power page").size(), 1u);
  EXPECT_TRUE(enabledAtOnce);
  EXPECT_EQ(allowed, GetParam().goesOn);
}

INSTANTIATE_TEST_SUITE_P(Next, UnknownPowerStatus,
                         ::testing::Values(UnknownCase{"staysUnknown", kAcUnknown, true},
                                           UnknownCase{"lineOn", kAcOnline, true},
                                           UnknownCase{"lineOff", kAcOffline, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The poll runs only while its page shows: none of its reads go alongside
// the switch-over's remote-API calls.
TEST_F(SessionTest, PollEndsWithItsPage) {
  rapi.acLineStatus = kAcOffline;
  ui.powerPage = [&](const auto&) {
    EXPECT_TRUE(eventually([&] { return ui.disabled > 1; }));  // the poll runs
    return 1;
  };
  session.checkDevicePower();
  int reads = rapi.powerReads;
  std::this_thread::sleep_for(scaled(5 * 100) + std::chrono::milliseconds(50));
  EXPECT_EQ(rapi.powerReads, reads);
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
