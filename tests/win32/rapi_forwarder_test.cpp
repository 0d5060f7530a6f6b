// The Windows remote API loading the test rapi.dll, which forwards every
// call to a handheld on loopback TCP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rapi_wire.h"
#include "platform/remote_api.h"
#include "platform/win32/rapi_library.h"
#include "win32/fake_handheld.h"
#include "win32/time_limit.h"

namespace vk {
namespace {

using test::Answer;
using test::FakeHandheld;

// The fixture passes the fake handheld's endpoint to the loaded library through this variable;
// WithoutAnEndpointItNeverConnects shows initEx failing once it is cleared.
constexpr const char* kEndpointVariable = "VK_RAPI";
constexpr uint32_t kWaitMs = 2000;
// The handle the tests expect createFile to return when no createFile answer is set, and the one
// they pass to writes and closes.
constexpr uint32_t kHandle = 7;

// Byte i is (i * 13 + 1) mod 256, so 1, 14, 27, … and index 20 wraps to 5 (261 − 256); dropped,
// repeated or reordered bytes then show as mismatches.
std::vector<uint8_t> counting(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
  return bytes;
}

// Each test gets a fresh fake handheld, its endpoint exported before the library is loaded, and a
// 60-second limit on the whole test.
class Win32RapiForwarder : public testing::Test {
 protected:
  void SetUp() override {
    // An empty endpoint leaves nothing to connect to; ASSERT in SetUp keeps the test body from
    // running.
    ASSERT_FALSE(handheld_.endpoint().empty());
    SetEnvironmentVariableA(kEndpointVariable, handheld_.endpoint().c_str());
    // Loaded only after the variable is set, so the library can find the handheld.
    rapi_ = win32::makeLibraryRemoteApi(test::testRapiLibraryPath("rapi.dll"));
  }
  // Cleared so the next test starts without an endpoint unless its own SetUp sets one.
  void TearDown() override { SetEnvironmentVariableA(kEndpointVariable, nullptr); }

  // Uses EXPECT rather than ASSERT so a failed initEx still hands back the record for the waits
  // that follow.
  RapiInitRecord connect() {
    RapiInitRecord record;
    record.size = kRapiInitRecordSize;
    EXPECT_EQ(rapi_->initEx(record), kRapiOk);
    return record;
  }

  // The fields of the only request of kind `code`, read after its code.
  wire::Reader onlyRequest(uint8_t code) {
    // Kept in a member because the returned Reader points into these bodies, which must outlive
    // this call.
    requests_ = handheld_.requestsOf(code);
    EXPECT_EQ(requests_.size(), 1u);
    // After a failed count check this returns a Reader over nothing instead of indexing an empty
    // vector.
    if (requests_.empty()) return wire::Reader(nullptr, 0);
    return wire::Reader(requests_[0].body.data(), requests_[0].body.size());
  }

  // Declared first, so it is built before and destroyed after everything else; rapi_ is destroyed
  // before handheld_ because it is declared after it.
  test::TimeLimit limit_{std::chrono::seconds(60)};
  FakeHandheld handheld_;
  std::unique_ptr<RemoteApi> rapi_;
  std::vector<test::WireRequest> requests_;
};

TEST_F(Win32RapiForwarder, ConnectionIsSignalledWithItsResult) {
  // Answer's first two fields become rapiGetError and getLastError (see ARefusedCreation); here
  // the body u32 5 becomes record.result and u8 1 marks the connection signalled.
  handheld_.answer(wire::kInit,
                   Answer{0, 0, [](wire::Reader&, wire::Writer& w) { w.u32(5).u8(1); }});
  RapiInitRecord record = connect();
  EXPECT_EQ(rapi_->waitForConnection(record, kWaitMs), ConnectionWait::signalled);
  EXPECT_EQ(record.result, 5);
}

TEST_F(Win32RapiForwarder, AConnectionNeverSignalledTimesOut) {
  // A u8 of 0 never signals, so a 100 ms wait must time out rather than fail.
  handheld_.answer(wire::kInit,
                   Answer{0, 0, [](wire::Reader&, wire::Writer& w) { w.u32(0).u8(0); }});
  RapiInitRecord record = connect();
  EXPECT_EQ(rapi_->waitForConnection(record, 100), ConnectionWait::timedOut);
}

TEST_F(Win32RapiForwarder, AnotherRecordSizeFailsWithoutAsking) {
  RapiInitRecord record;
  // One byte short of the expected size; initEx refuses it locally, and no request reaches the
  // handheld.
  record.size = kRapiInitRecordSize - 1;
  EXPECT_FALSE(rapiSucceeded(rapi_->initEx(record)));
  EXPECT_EQ(rapi_->waitForConnection(record, kWaitMs), ConnectionWait::failed);
  EXPECT_TRUE(handheld_.requests().empty());
}

TEST_F(Win32RapiForwarder, WithoutAnEndpointItNeverConnects) {
  // Cleared after SetUp already loaded the library with it set, and initEx must still fail.
  SetEnvironmentVariableA(kEndpointVariable, nullptr);
  RapiInitRecord record;
  record.size = kRapiInitRecordSize;
  EXPECT_FALSE(rapiSucceeded(rapi_->initEx(record)));
  EXPECT_EQ(rapi_->waitForConnection(record, kWaitMs), ConnectionWait::failed);
}

TEST_F(Win32RapiForwarder, CreateFileCarriesItsArguments) {
  connect();
  EXPECT_EQ(rapi_->createFile(u"\\Windows\\GetDeviceData.dll", kGenericWrite, kFileShareRead,
                              kCreateAlways, kFileAttributeNormal),
            kHandle);
  wire::Reader request = onlyRequest(wire::kCreateFile);
  // A createFile request carries the path text, then the access, share, creation and attribute
  // words in that order; complete() checks nothing follows.
  EXPECT_EQ(request.text(), u"\\Windows\\GetDeviceData.dll");
  EXPECT_EQ(request.u32(), kGenericWrite);
  EXPECT_EQ(request.u32(), kFileShareRead);
  EXPECT_EQ(request.u32(), kCreateAlways);
  EXPECT_EQ(request.u32(), kFileAttributeNormal);
  EXPECT_TRUE(request.complete());
}

TEST_F(Win32RapiForwarder, ARefusedCreationReportsTheHandheldsErrors) {
  handheld_.answer(wire::kCreateFile,
                   Answer{kErrorAlreadyExists, 5,
                          [](wire::Reader&, wire::Writer& w) { w.u32(kInvalidRemoteHandle); }});
  connect();
  EXPECT_EQ(rapi_->createFile(u"\\Windows\\a.dll", kGenericWrite, kFileShareRead, kCreateAlways,
                              kFileAttributeNormal),
            kInvalidRemoteHandle);
  EXPECT_EQ(rapi_->rapiGetError(), kErrorAlreadyExists);
  EXPECT_EQ(rapi_->getLastError(), 5u);
}

TEST_F(Win32RapiForwarder, WritesCarryTheirBytesAndAnEmptyWriteIsOneRequest) {
  connect();
  const std::vector<uint8_t> block = counting(256);
  uint32_t written = 0;
  EXPECT_TRUE(rapi_->writeFile(kHandle, block.data(), 256, &written));
  EXPECT_EQ(written, 256u);
  // A zero-length write with no buffer still goes out as a request, carrying an empty blob.
  EXPECT_TRUE(rapi_->writeFile(kHandle, nullptr, 0, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(rapi_->closeHandle(kHandle));
  const std::vector<test::WireRequest> writes = handheld_.requestsOf(wire::kWriteFile);
  ASSERT_EQ(writes.size(), 2u);
  const std::vector<std::vector<uint8_t>> expected = {block, {}};
  for (size_t i = 0; i < writes.size(); ++i) {
    wire::Reader request(writes[i].body.data(), writes[i].body.size());
    EXPECT_EQ(request.u32(), kHandle);
    EXPECT_EQ(request.blob(), expected[i]);
    EXPECT_TRUE(request.complete());
  }
  wire::Reader close = onlyRequest(wire::kCloseHandle);
  EXPECT_EQ(close.u32(), kHandle);
}

TEST_F(Win32RapiForwarder, AShortWriteIsReported) {
  // The u8 1 reports success and the u32 100 the count written, so 100 of the 256 bytes are
  // reported.
  handheld_.answer(wire::kWriteFile,
                   Answer{0, 0, [](wire::Reader&, wire::Writer& w) { w.u8(1).u32(100); }});
  connect();
  const std::vector<uint8_t> block = counting(256);
  uint32_t written = 0;
  EXPECT_TRUE(rapi_->writeFile(kHandle, block.data(), 256, &written));
  EXPECT_EQ(written, 100u);
}

TEST_F(Win32RapiForwarder, InvokeCarriesItsInputAndReturnsTheReply) {
  const std::vector<uint8_t> reply = counting(150);
  // The reply body is a u32 status followed by the output blob.
  handheld_.answer(wire::kInvoke,
                   Answer{0, 0, [&](wire::Reader&, wire::Writer& w) { w.u32(0).blob(reply); }});
  connect();
  const std::vector<uint8_t> input = counting(76);
  std::vector<uint8_t> output;
  EXPECT_EQ(rapi_->invoke(u"VkOrb_WriteJumpCode.dll", u"WriteArea", input, &output), kRapiOk);
  EXPECT_EQ(output, reply);
  wire::Reader request = onlyRequest(wire::kInvoke);
  EXPECT_EQ(request.text(), u"VkOrb_WriteJumpCode.dll");
  EXPECT_EQ(request.text(), u"WriteArea");
  EXPECT_EQ(request.blob(), input);
  EXPECT_TRUE(request.complete());
}

TEST_F(Win32RapiForwarder, AFailedInvocationIsReportedAsSuch) {
  // A kRapiFail status with last error 87; output starts as {9} so the test can see that it is
  // cleared.
  handheld_.answer(wire::kInvoke, Answer{0, 87, [](wire::Reader&, wire::Writer& w) {
                                           w.u32(static_cast<uint32_t>(kRapiFail)).blob({});
                                         }});
  connect();
  std::vector<uint8_t> output{9};
  EXPECT_EQ(rapi_->invoke(u"GetDeviceData.dll", u"GetDeviceData", {}, &output), kRapiFail);
  EXPECT_TRUE(output.empty());
  EXPECT_EQ(rapi_->getLastError(), 87u);
}

TEST_F(Win32RapiForwarder, PowerStatusComesBackWhole) {
  const std::vector<uint8_t> bytes = counting(kPowerStatusBytes);
  // A u8 1 reports success, followed by the raw status bytes.
  handheld_.answer(wire::kPowerStatus,
                   Answer{0, 0, [&](wire::Reader&, wire::Writer& w) { w.u8(1).blob(bytes); }});
  connect();
  PowerStatus status;
  ASSERT_TRUE(rapi_->getSystemPowerStatusEx(&status, true));
  EXPECT_EQ(std::vector<uint8_t>(status.bytes.begin(), status.bytes.end()), bytes);
  wire::Reader request = onlyRequest(wire::kPowerStatus);
  // The request's single byte is the `true` refresh flag passed above.
  EXPECT_EQ(request.u8(), 1);
}

TEST_F(Win32RapiForwarder, AnUnreadablePowerStatusLeavesTheRecord) {
  handheld_.answer(wire::kPowerStatus, Answer{0, 0, [](wire::Reader&, wire::Writer& w) {
                                                // A u8 0 reports failure; the 24 bytes of 1 must not
                                                // be copied into the record.
                                                w.u8(0).blob(std::vector<uint8_t>(24, 1));
                                              }});
  connect();
  PowerStatus status;
  // Preset so the test can tell whether the failed call wrote over the record.
  status.bytes[0] = kAcUnknown;
  EXPECT_FALSE(rapi_->getSystemPowerStatusEx(&status, true));
  EXPECT_EQ(status.acLineStatus(), kAcUnknown);
}

TEST_F(Win32RapiForwarder, UninitEndsTheConnection) {
  RapiInitRecord record = connect();
  EXPECT_EQ(rapi_->uninit(), kRapiOk);
  EXPECT_EQ(handheld_.requestsOf(wire::kUninit).size(), 1u);
  // After uninit, waiting on the old record fails, and createFile answers locally without sending
  // a request.
  EXPECT_EQ(rapi_->waitForConnection(record, kWaitMs), ConnectionWait::failed);
  EXPECT_EQ(rapi_->createFile(u"\\Windows\\a.dll", kGenericWrite, kFileShareRead, kCreateAlways,
                              kFileAttributeNormal),
            kInvalidRemoteHandle);
  EXPECT_TRUE(handheld_.requestsOf(wire::kCreateFile).empty());
}

}  // namespace
}  // namespace vk
