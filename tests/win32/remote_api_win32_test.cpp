/*
 * Checks that a remote API built over a library it cannot use — one that fails to load or lacks an
 * entry point — reports why through the debug sink exactly once, then fails every call the way a
 * handheld that never connects would. Each parameter gives the library, the Windows error that
 * rapiGetError and getLastError must report, and the text the debug output must contain. The
 * fixture installs a sink that gathers debug text before the remote API is made, since the reason
 * must already be there at construction. TearDown puts the previous sink back.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/debug_out.h"
#include "platform/remote_api.h"
#include "platform/win32/rapi_library.h"
#include "win32/fake_handheld.h"

namespace vk {
namespace {

// label names the test instance; error is the code both error getters must return; reason is text
// that must appear in the debug output.
struct UnusableLibrary {
  const char* label;
  std::string library;
  uint32_t error;
  std::string reason;
};

class Win32UnusableRapi : public testing::TestWithParam<UnusableLibrary> {
 protected:
  void SetUp() override {
    // Installed before makeLibraryRemoteApi so whatever it reports on construction is caught.
    previous_ = setDebugSink([this](std::string_view text) { debugTexts_ += text; });
    rapi_ = win32::makeLibraryRemoteApi(GetParam().library);
  }
  void TearDown() override { setDebugSink(std::move(previous_)); }

  DebugSink previous_;
  std::string debugTexts_;
  std::unique_ptr<RemoteApi> rapi_;
};

TEST_P(Win32UnusableRapi, SaysWhyOnce) {
  EXPECT_NE(debugTexts_.find(GetParam().reason), std::string::npos) << debugTexts_;
  RapiInitRecord record;
  record.size = kRapiInitRecordSize;
  rapi_->initEx(record);
  rapi_->uninit();
  // The first and last occurrence coincide only when the reason was written once, even after
  // initEx and uninit ran.
  EXPECT_EQ(debugTexts_.find(GetParam().reason), debugTexts_.rfind(GetParam().reason));
}

TEST_P(Win32UnusableRapi, BehavesAsAHandheldThatNeverConnects) {
  RapiInitRecord record;
  record.size = kRapiInitRecordSize;
  EXPECT_FALSE(rapiSucceeded(rapi_->initEx(record)));
  EXPECT_EQ(rapi_->waitForConnection(record, 10), ConnectionWait::failed);
  // Prefilled so the test can see invoke clear it on failure.
  std::vector<uint8_t> output{1, 2, 3};
  EXPECT_FALSE(rapiSucceeded(rapi_->invoke(u"GetDeviceData.dll", u"GetDeviceData", {}, &output)));
  EXPECT_TRUE(output.empty());
  EXPECT_EQ(rapi_->createFile(u"\\Windows\\a.dll", kGenericWrite, kFileShareRead, kCreateAlways,
                              kFileAttributeNormal),
            kInvalidRemoteHandle);
  // Preset to 7 so the test can see a failed write reset it to 0.
  uint32_t written = 7;
  const uint8_t byte = 0;
  EXPECT_FALSE(rapi_->writeFile(1, &byte, 1, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(rapi_->closeHandle(1));
  PowerStatus status;
  status.bytes[0] = kAcUnknown;
  EXPECT_FALSE(rapi_->getSystemPowerStatusEx(&status, true));
  EXPECT_EQ(status.acLineStatus(), kAcUnknown);
  // Never "already exists": a failed creation is not taken for a copy.
  EXPECT_EQ(rapi_->rapiGetError(), GetParam().error);
  EXPECT_EQ(rapi_->getLastError(), GetParam().error);
  EXPECT_FALSE(rapiSucceeded(rapi_->uninit()));
}

// A library that is not there, one that offers none of the entry points and
// one that lacks only the last of them.
INSTANTIATE_TEST_SUITE_P(
    Libraries, Win32UnusableRapi,
    testing::Values(UnusableLibrary{"Missing", "vk-no-such-rapi.dll", ERROR_MOD_NOT_FOUND,
                                    "vk-no-such-rapi.dll cannot be loaded"},
                    UnusableLibrary{"WithoutEntryPoints", "version.dll", ERROR_PROC_NOT_FOUND,
                                    "version.dll has no entry point CeRapiInitEx"},
                    UnusableLibrary{"WithoutPowerStatus",
                                    test::testRapiLibraryPath("rapi_without_power.dll"),
                                    ERROR_PROC_NOT_FOUND,
                                    "rapi_without_power.dll has no entry point "
                                    "CeGetSystemPowerStatusEx"}),
    [](const testing::TestParamInfo<UnusableLibrary>& info) {
      // The label becomes the instance name in test output.
      return std::string(info.param.label);
    });

}  // namespace
}  // namespace vk
