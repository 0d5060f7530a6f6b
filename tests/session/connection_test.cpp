#include <gtest/gtest.h>

#include "session/session_fixture.h"

namespace vk::test {
namespace {

TEST_F(SessionTest, WriteAreaCopiesInvokesWith76ZeroLedBytesAndCloses) {
  putLibrary("VkOrb_WriteJumpCode.dll", 300);
  rapi.invokeResults["WriteArea"] = kRapiFail;  // the handheld reboots under the call
  EXPECT_EQ(session.invokeWriteArea(), 1);
  EXPECT_EQ(log.entries(),
            (std::vector<std::string>{"init 12", "create \\Windows\\VkOrb_WriteJumpCode.dll",
                                      "write 256", "write 44", "write 0", "close",
                                      "invoke VkOrb_WriteJumpCode.dll WriteArea 76", "last error",
                                      "uninit"}));
  EXPECT_EQ(rapi.invokeInputs.at(0)[0], 0);
}

struct RetryCase {
  const char* name;
  int failures;
  int inits;
  int pauses;
};

class InitRetries : public SessionTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(InitRetries, FiveAttemptsTwoSecondsApartThenOnRegardless) {
  putLibrary("SetSystemTime.dll", 20);
  rapi.initResults.assign(GetParam().failures, kRapiFail);
  uint64_t start = monotonicMs();
  EXPECT_EQ(session.setDeviceClock(), 1);
  double elapsed = static_cast<double>(monotonicMs() - start);
  EXPECT_EQ(log.only("init").size(), static_cast<size_t>(GetParam().inits));
  double nominal = GetParam().pauses * 2000.0 * sessionTimeScale();
  EXPECT_GE(elapsed, nominal - 1);
  EXPECT_LT(elapsed, nominal + 2000.0 * sessionTimeScale() + 500);
  // The copy and the invocation are tried anyway, and the connection closed.
  EXPECT_EQ(log.only("invoke"),
            (std::vector<std::string>{"invoke SetSystemTime.dll SetSysTime 188"}));
  EXPECT_EQ(log.entries().back(), "uninit");
}

INSTANTIATE_TEST_SUITE_P(Attempts, InitRetries,
                         ::testing::Values(RetryCase{"firstWorks", 0, 1, 0},
                                           RetryCase{"thirdWorks", 2, 3, 2},
                                           RetryCase{"allFail", 5, 5, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, ClockInputIsTheZoneThenTheUtcTime) {
  putLibrary("SetSystemTime.dll", 20);
  std::vector<uint8_t> input(188);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i);
  session.setClockSource([&] { return input; });
  session.setDeviceClock();
  ASSERT_EQ(rapi.invokeInputs.size(), 1u);
  EXPECT_EQ(rapi.invokeInputs[0], input);
}

TEST_F(SessionTest, DesktopClockInputHas188BytesEndingInThisYear) {
  putLibrary("SetSystemTime.dll", 20);
  session.setDeviceClock();
  ASSERT_EQ(rapi.invokeInputs.size(), 1u);
  const std::vector<uint8_t>& input = rapi.invokeInputs[0];
  ASSERT_EQ(input.size(), 188u);
  int year = input[172] | (input[173] << 8);
  int month = input[174] | (input[175] << 8);
  EXPECT_GE(year, 2024);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
}

struct ProbeCase {
  const char* name;
  bool answeredAtStart;
  ConnectionWait wait;
  bool bootloader;
  int result;
  std::vector<std::string> calls;
};

class Probe : public SessionTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(Probe, FollowsTheRoadTheHandheldAnswersOn) {
  const ProbeCase& c = GetParam();
  state.linkAnsweredAtStart = c.answeredAtStart;
  rapi.waitOutcome = c.wait;
  store.put("Flash", kValueNumber, {1, 0, 0, 0});
  DeviceProbeRoads roads;
  roads.bootloaderAnswers = [&] {
    log.add("bootloader probe");
    return c.bootloader;
  };
  roads.resumeRoad = [&] {
    log.add("resume road");
    return 7;
  };
  EXPECT_EQ(session.probeDeviceConnection(roads), c.result);
  EXPECT_EQ(log.entries(), c.calls);
  // The resume record goes only when the handheld answered over the remote API.
  EXPECT_EQ(store.key.has_value(), c.wait != ConnectionWait::signalled || c.answeredAtStart);
}

const std::vector<std::string> kDataRead = {
    "wait 3000", "init 12",
    // no GetDeviceData.dll in the work directory: the query ends on Error 101
    "page 101", "uninit", "close window", "wait box closed"};

INSTANTIATE_TEST_SUITE_P(
    Roads, Probe,
    ::testing::Values(
        ProbeCase{"connected", false, ConnectionWait::signalled, false, 1, kDataRead},
        ProbeCase{"inBootloader",
                  false,
                  ConnectionWait::timedOut,
                  true,
                  7,
                  {"wait 3000", "bootloader probe", "resume road"}},
        // A failed wait is no connection: the bootloader is asked, the record kept.
        ProbeCase{"waitFailed",
                  false,
                  ConnectionWait::failed,
                  true,
                  7,
                  {"wait 3000", "bootloader probe", "resume road"}},
        ProbeCase{"nothing",
                  false,
                  ConnectionWait::timedOut,
                  false,
                  0,
                  {"wait 3000", "bootloader probe", "page 101", "uninit", "close window"}},
        ProbeCase{"answeredAtStart", true, ConnectionWait::signalled, false, 7, {"resume road"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, EveryInitialisationSetsTheRecordSizeFirst) {
  session.requestConnection();
  EXPECT_EQ(session.initRecord().size, kRapiInitRecordSize);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"init 12"}));
}

}  // namespace
}  // namespace vk::test
