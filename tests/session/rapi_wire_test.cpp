#include "platform/rapi_wire.h"

#include <gtest/gtest.h>

namespace vk::wire {
namespace {

std::vector<uint8_t> bodyOf(const Writer& writer) {
  std::vector<uint8_t> frame = writer.finish();
  return std::vector<uint8_t>(frame.begin() + kLengthBytes, frame.end());
}

TEST(RapiWire, FieldsRoundTripAndTheLengthPrefixCountsTheBody) {
  Writer writer(kInvoke);
  writer.text(u"Lib.dll").text(u"F\u00e9").blob({1, 2, 3}).u32(0xA1B2C3D4u).u8(7);
  std::vector<uint8_t> frame = writer.finish();
  ASSERT_EQ(bodyLength(frame.data()), frame.size() - kLengthBytes);
  std::vector<uint8_t> body = bodyOf(writer);
  Reader reader(body.data(), body.size());
  EXPECT_EQ(reader.code(), kInvoke);
  EXPECT_EQ(reader.text(), u"Lib.dll");
  EXPECT_EQ(reader.text(), u"F\u00e9");
  EXPECT_EQ(reader.blob(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(reader.u32(), 0xA1B2C3D4u);
  EXPECT_EQ(reader.u8(), 7);
  EXPECT_TRUE(reader.complete());
}

struct BadBody {
  const char* name;
  std::vector<uint8_t> body;
};

class MalformedBody : public ::testing::TestWithParam<BadBody> {};

// Reads the fields of a writeFile request; every case must fail cleanly.
TEST_P(MalformedBody, IsRefused) {
  const std::vector<uint8_t>& body = GetParam().body;
  Reader reader(body.data(), body.size());
  reader.u32();
  reader.blob();
  EXPECT_FALSE(reader.complete());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, MalformedBody,
    ::testing::Values(BadBody{"empty", {}}, BadBody{"codeOnly", {kWriteFile}},
                      BadBody{"handleCut", {kWriteFile, 1, 0}},
                      BadBody{"blobLongerThanBody", {kWriteFile, 1, 0, 0, 0, 9, 0, 0, 0, 1, 2}},
                      BadBody{"blobOverLimit", {kWriteFile, 1, 0, 0, 0, 0, 0, 0, 0x80}},
                      BadBody{"trailingByte", {kWriteFile, 1, 0, 0, 0, 1, 0, 0, 0, 5, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RapiWire, TextOverItsLimitIsRefused) {
  Writer writer(kCreateFile);
  writer.text(std::u16string(kMaxTextUnits + 1, u'a'));
  std::vector<uint8_t> body = bodyOf(writer);
  Reader reader(body.data(), body.size());
  EXPECT_EQ(reader.text(), u"");
  EXPECT_FALSE(reader.ok());
}

TEST(RapiWire, LengthPrefixOutOfRange) {
  const uint8_t zero[kLengthBytes] = {0, 0, 0, 0};
  const uint8_t huge[kLengthBytes] = {0x01, 0x00, 0x01, 0x00};  // 65,537
  const uint8_t most[kLengthBytes] = {0x00, 0x00, 0x01, 0x00};  // 65,536
  EXPECT_FALSE(bodyLength(zero));
  EXPECT_FALSE(bodyLength(huge));
  EXPECT_EQ(bodyLength(most), kMaxFrameBytes);
}

}  // namespace
}  // namespace vk::wire
