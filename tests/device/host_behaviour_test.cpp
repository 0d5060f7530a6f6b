// The handheld library's source built for the desktop against the recording
// fakes: every scenario must give the transcript that the real DLL gives on
// the emulated ARM processor (the same expected files).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host_register.h"
#include "scenario_runner.h"
#include "writearea.h"

uintptr_t hostJumpRegisterAddress = 0;

namespace {

constexpr size_t kRegisterPageBytes = 64;
constexpr size_t kRegisterOffset = 2;

class HostBuild : public ::testing::TestWithParam<size_t> {};

TEST_P(HostBuild, TranscriptMatchesExpected) {
  const Scenario& scenario = kScenarios[GetParam()];
  alignas(8) std::array<uint8_t, kRegisterPageBytes> page{};
  hostJumpRegisterAddress = reinterpret_cast<uintptr_t>(page.data() + kRegisterOffset);
  std::string transcript = runScenario(&scenario, DllMain, WriteArea, page.data(), page.size());
  std::string expected = std::string(VK_DEVICE_EXPECTED_DIR) + "/" + scenario.expectedFile;
  EXPECT_TRUE(transcriptMatchesFile(transcript.c_str(), expected.c_str())) << scenario.name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostBuild, ::testing::Range<size_t>(0, kScenarioCount),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(kScenarios[info.param].name);
                         });

}  // namespace
