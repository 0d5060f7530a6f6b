#include <gtest/gtest.h>

#include "session/device_data_reply.h"
#include "session/session_fixture.h"

namespace vk::test {
namespace {

using session::makeDeviceDataReply;

struct ReplyCase {
  const char* name;
  const char* slot0;
  const char* slot1;
  const char* slot2;
  int result;
  const char* modelId;
  const char* language;
  bool serial;
  uint32_t flashMB;
  int displayString;  // 0: none set
};

class ReadDeviceData : public SessionTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReadDeviceData, IdentifiesTheHandheldFromItsReply) {
  const ReplyCase& c = GetParam();
  putLibrary("GetDeviceData.dll");
  rapi.invokeReplies["GetDeviceData"] = makeDeviceDataReply(c.slot0, c.slot1, c.slot2);
  ui.strings[11138] = "English text";
  EXPECT_EQ(session.readDeviceData(), c.result);
  EXPECT_EQ(state.device.modelId, c.modelId);
  EXPECT_EQ(state.device.languageCode, c.language);
  EXPECT_EQ(state.serialLink, c.serial);
  EXPECT_EQ(state.languageDisplayString, c.displayString);
  if (c.result == 1) {
    EXPECT_EQ(state.device.flashSizeMB, c.flashMB);
    EXPECT_EQ(state.device.romVersion, std::string(c.slot0).substr(0, 7));
    EXPECT_EQ(log.only("uninit").size(), 1u);
    EXPECT_TRUE(log.only("page").empty());
  } else {
    EXPECT_EQ(log.only("page"), (std::vector<std::string>{"page 117"}));
    EXPECT_TRUE(log.only("uninit").empty());  // left open on this failure
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReadDeviceData,
    ::testing::Values(ReplyCase{"usb", "1.02.03 ENG", "Zq Lumo q7150", "64", 1, "Zq Lumo q7150",
                                "ENG", false, 64, 11138},
                      ReplyCase{"serial", "1.02.03 JPN", "Zq Lumo q7150 Ser", "32", 1,
                                "Zq Lumo q7150", "JPN", true, 32, 11145},
                      ReplyCase{"modelCaseBlind", "1.00.00 kor", "ZQ Lumo Q7150", "64", 1,
                                "ZQ Lumo Q7150", "kor", false, 64, 11191},
                      ReplyCase{"noLumo", "1.00.00 ENG", "Zq Lume q7150 Ser", "64", 0,
                                "Zq Lume q7150", "ENG", true, 0, 0},
                      ReplyCase{"otherModel", "1.00.00 ENG", "Zq Lumo q7151", "64", 0,
                                "Zq Lumo q7151", "ENG", false, 0, 0},
                      ReplyCase{"lumoLater", "1.00.00 ENG", "Xx Other Lumo", "64", 0,
                                "Xx Other Lumo", "ENG", false, 0, 0},
                      ReplyCase{"languageOutsideTable", "1.00.00 POT", "Zq Lumo q7150", "64", 1,
                                "Zq Lumo q7150", "POT", false, 64, 0},
                      ReplyCase{"slot2Beyond255", "1.00.00 ENG", "Zq Lumo q7150", "300", 1,
                                "Zq Lumo q7150", "ENG", false, 300, 11138},
                      ReplyCase{"slot2Is256", "1.00.00 ENG", "Zq Lumo q7150", "256", 1,
                                "Zq Lumo q7150", "ENG", false, 256, 11138},
                      ReplyCase{"slot2Saturates", "1.00.00 ENG", "Zq Lumo q7150", "99999999999999",
                                1, "Zq Lumo q7150", "ENG", false, UINT32_MAX, 11138},
                      ReplyCase{"slot2NoDigits", "1.00.00 ENG", "Zq Lumo q7150", "MB64", 1,
                                "Zq Lumo q7150", "ENG", false, 0, 11138},
                      ReplyCase{"longLanguage", "1.00.00 ENGLISHXXXXXX", "Zq Lumo q7150", "64", 1,
                                "Zq Lumo q7150", "ENGLISHXX", false, 64, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct LanguageCase {
  const char* code;
  int stringId;
};

class LanguageTable : public SessionTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageTable, SetsDisplayNameAndImageSize) {
  putLibrary("GetDeviceData.dll");
  writeBytes(dir.file("rom.nbf"), std::vector<uint8_t>(5 * 1024 + 3, 0));
  rapi.invokeReplies["GetDeviceData"] =
      makeDeviceDataReply(std::string("1.00.00 ") + GetParam().code, "Zq Lumo q7150", "64");
  ui.strings[GetParam().stringId] = "name " + std::to_string(GetParam().stringId);
  ASSERT_EQ(session.readDeviceData(), 1);
  EXPECT_EQ(state.languageDisplayString, GetParam().stringId);
  EXPECT_EQ(state.languageDisplayName, "name " + std::to_string(GetParam().stringId));
  EXPECT_EQ(state.imageSizeKB, 5u);
}

INSTANTIATE_TEST_SUITE_P(Codes, LanguageTable,
                         ::testing::Values(LanguageCase{"ENG", 11138}, LanguageCase{"JPN", 11145},
                                           LanguageCase{"FRE", 11139}, LanguageCase{"GER", 11140},
                                           LanguageCase{"ITA", 11141}, LanguageCase{"SPA", 11142},
                                           LanguageCase{"CHT", 11143}, LanguageCase{"CHS", 11144},
                                           LanguageCase{"PTB", 11181}, LanguageCase{"KOR", 11191}),
                         [](const auto& info) { return std::string(info.param.code); });

TEST_F(SessionTest, LanguageOutsideTheTableKeepsNameAndImageSize) {
  putLibrary("GetDeviceData.dll");
  writeBytes(dir.file("rom.nbf"), std::vector<uint8_t>(4096, 0));
  state.languageDisplayName = "before";
  state.imageSizeKB = 77;
  rapi.invokeReplies["GetDeviceData"] = makeDeviceDataReply("1.00.00 XYZ", "Zq Lumo q7150", "64");
  ASSERT_EQ(session.readDeviceData(), 1);
  EXPECT_EQ(state.languageDisplayName, "before");
  EXPECT_EQ(state.imageSizeKB, 77u);
}

TEST_F(SessionTest, DisplayNameFallsBackToTheEnglishNameWithoutAStringTable) {
  putLibrary("GetDeviceData.dll");
  rapi.invokeReplies["GetDeviceData"] = makeDeviceDataReply("1.00.00 GER", "Zq Lumo q7150", "64");
  ASSERT_EQ(session.readDeviceData(), 1);
  EXPECT_EQ(state.languageDisplayName, "German");
}

TEST(DeviceDataReply, FullSlotsWithoutTerminatorsAreCutAtTwentyFourUnits) {
  std::vector<uint8_t> reply(session::kDeviceDataReplyBytes);
  for (size_t unit = 0; unit < reply.size() / 2; ++unit) reply[2 * unit] = 'A' + unit % 25;
  // Slot 1 starts "Zq Lumo q7150" and then runs on with no zero anywhere.
  const std::string model = "Zq Lumo q7150 Ser";
  for (size_t i = 0; i < model.size(); ++i) reply[2 * (25 + i)] = static_cast<uint8_t>(model[i]);
  std::optional<session::DeviceDataFields> fields = session::parseDeviceDataReply(reply);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->model.size(), 24u);
  EXPECT_EQ(fields->modelId, "Zq Lumo q7150");
  EXPECT_EQ(fields->romVersion, "ABCDEFG");
  EXPECT_EQ(fields->languageCode, "IJKLMNOPQ");  // at most 9 characters
  EXPECT_TRUE(fields->serialLink);
}

TEST(DeviceDataReply, ShortReplyIsRefusedAndWideUnitsBecomeQuestionMarks) {
  std::vector<uint8_t> reply = makeDeviceDataReply("1.00.00 ENG", "Zq Lumo q7150", "64");
  reply.resize(session::kDeviceDataReplyBytes - 1);
  EXPECT_FALSE(session::parseDeviceDataReply(reply));
  reply.assign(session::kDeviceDataReplyBytes, 0);
  reply[0] = 0x34;
  reply[1] = 0x12;  // U+1234
  reply[2] = 'x';
  EXPECT_EQ(session::slotText(reply.data()), "?x");
}

TEST_F(SessionTest, ShortReplyIdentifiesNothingAndIsALinkFailure) {
  putLibrary("GetDeviceData.dll");
  rapi.invokeReplies["GetDeviceData"] = std::vector<uint8_t>(149, 'A');
  EXPECT_EQ(session.readDeviceData(), 0);
  EXPECT_EQ(state.device.modelId, "");
  EXPECT_EQ(log.only("page"), (std::vector<std::string>{"page 101"}));
}

struct FailureCase {
  const char* name;
  bool initFails;
  bool libraryMissing;
  bool invokeFails;
  std::vector<std::string> calls;
};

class ReadDeviceDataFailure : public SessionTest,
                              public ::testing::WithParamInterface<FailureCase> {};

// Data that cannot be had is a link or file failure: Error 101, the
// connection closed, the run ended.
TEST_P(ReadDeviceDataFailure, EndsOnError101) {
  const FailureCase& c = GetParam();
  if (!c.libraryMissing) putLibrary("GetDeviceData.dll", 10);
  if (c.initFails) rapi.initResults = {kRapiFail};
  if (c.invokeFails) rapi.invokeResults["GetDeviceData"] = kRapiFail;
  EXPECT_EQ(session.readDeviceData(), 0);
  EXPECT_EQ(log.entries(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReadDeviceDataFailure,
    ::testing::Values(
        FailureCase{
            "initFails", true, false, false, {"init 12", "page 101", "uninit", "close window"}},
        FailureCase{"libraryMissing",
                    false,
                    true,
                    false,
                    {"init 12", "page 101", "uninit", "close window"}},
        FailureCase{"invokeFails",
                    false,
                    false,
                    true,
                    {"init 12", "create \\Windows\\GetDeviceData.dll", "write 10", "write 0",
                     "close", "invoke GetDeviceData.dll GetDeviceData 0", "last error", "page 101",
                     "uninit", "close window"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk::test
