// The clock library's source built for the desktop against the recording
// fakes: every scenario must give the transcript that the real DLL gives on
// the emulated ARM processor (the same expected files).
#include <gtest/gtest.h>

#include <string>

#include "clock_scenarios.h"
#include "scenario_runner.h"
#include "setsystime.h"

namespace {

class ClockHostBuild : public ::testing::TestWithParam<size_t> {};

TEST_P(ClockHostBuild, TranscriptMatchesExpected) {
  const ClockScenario& scenario = kClockScenarios[GetParam()];
  std::string transcript = runClockScenario(&scenario, ClockLibraryMain, SetSysTime);
  std::string expected = std::string(VK_DEVICE_EXPECTED_DIR) + "/" + scenario.expectedFile;
  EXPECT_TRUE(transcriptMatchesFile(transcript.c_str(), expected.c_str())) << scenario.name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ClockHostBuild,
                         ::testing::Range<size_t>(0, kClockScenarioCount),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(kClockScenarios[info.param].name);
                         });

}  // namespace
