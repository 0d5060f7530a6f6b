#include <gtest/gtest.h>

#include "session/session_fixture.h"

namespace vk::test {
namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> number(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

TEST_F(SessionTest, SaveWritesTheSevenValuesInOrderWithTheirSizes) {
  state.device.setModelId("Zq Lumo q7150");
  state.device.setLanguageCode("ENG");
  state.device.setRomVersion("1.02.03");
  state.languageDisplayName = "English";
  state.serialLink = false;
  state.imagePath = "C:\\work\\rom.nbf";
  session.saveFlashSettings();
  ASSERT_TRUE(store.key);
  const std::vector<SettingsValue>& values = store.key->all();
  struct Expected {
    const char* name;
    uint32_t type;
    size_t bytes;
  };
  const Expected expected[] = {{"Flash", kValueNumber, 4},   {"Language", kValueText, 20},
                               {"ModelID", kValueText, 15},  {"Lang", kValueText, 10},
                               {"Version", kValueText, 20},  {"USB", kValueNumber, 4},
                               {"FlashFile", kValueText, 15}};
  ASSERT_EQ(values.size(), std::size(expected));
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].name, expected[i].name);
    EXPECT_EQ(values[i].type, expected[i].type) << values[i].name;
    EXPECT_EQ(values[i].data.size(), expected[i].bytes) << values[i].name;
  }
  EXPECT_EQ(values[0].data, number(1));
  EXPECT_EQ(values[5].data, number(1));  // USB link
  EXPECT_EQ(values[6].data, bytesOf("C:\\work\\rom.nbf"));
  EXPECT_EQ(values[2].data[13], 0);
  state.serialLink = true;
  session.saveFlashSettings();
  EXPECT_EQ(store.key->all()[5].data, number(0));
}

TEST_F(SessionTest, SaveAndLoadRoundTripTheImage) {
  state.imagePath = "/images/rom v2.nbf";
  session.saveFlashSettings();
  state.imagePath.clear();
  EXPECT_EQ(session.loadFlashSettings(), 1);
  EXPECT_EQ(state.imagePath, "/images/rom v2.nbf");
  EXPECT_TRUE(state.rememberedImage);
}

struct LoadCase {
  const char* name;
  std::vector<SettingsValue> values;
  int result;
  bool remembered;
  std::string imagePath;
};

class LoadSettings : public SessionTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSettings, ReadsFlashAndFlashFile) {
  for (const SettingsValue& value : GetParam().values)
    store.put(value.name, value.type, value.data);
  state.imagePath = "previous";
  EXPECT_EQ(session.loadFlashSettings(), GetParam().result);
  EXPECT_EQ(state.rememberedImage, GetParam().remembered);
  EXPECT_EQ(state.imagePath, GetParam().imagePath);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LoadSettings,
    ::testing::Values(
        LoadCase{"flash257", {{"Flash", kValueNumber, number(257)}}, 1, false, "previous"},
        LoadCase{"flash2", {{"Flash", kValueNumber, number(2)}}, 0, false, "previous"},
        LoadCase{"flashText1", {{"Flash", kValueText, bytesOf("1")}}, 0, false, "previous"},
        LoadCase{"flashEmpty", {{"Flash", kValueNumber, {}}}, 0, false, "previous"},
        LoadCase{"nameCaseBlind",
                 {{"FLASH", kValueNumber, number(1)}, {"flashfile", kValueText, bytesOf("a.nbf")}},
                 1,
                 true,
                 "a.nbf"},
        LoadCase{
            "fileWithoutFlash", {{"FlashFile", kValueText, bytesOf("b.nbf")}}, 0, true, "b.nbf"},
        LoadCase{"fileOver260",
                 {{"FlashFile", kValueText, std::vector<uint8_t>(261, 'x')},
                  {"Flash", kValueNumber, number(1)}},
                 1,
                 false,
                 "previous"},
        LoadCase{"fileOf260Cut",
                 {{"FlashFile", kValueText, std::vector<uint8_t>(260, 'y')}},
                 0,
                 true,
                 std::string(259, 'y')},
        LoadCase{"fileWithTerminator",
                 {{"FlashFile", kValueText, {'c', '.', 'n', 'b', 'f', 0, 'z'}}},
                 0,
                 true,
                 "c.nbf"},
        LoadCase{
            "longNamePassedOver",
            {{std::string(100, 'N'), kValueNumber, number(1)}, {"Flash", kValueNumber, number(1)}},
            1,
            false,
            "previous"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, NoKeyLoadsNothing) {
  state.imagePath = "kept";
  EXPECT_EQ(session.loadFlashSettings(), 0);
  EXPECT_EQ(state.imagePath, "kept");
  EXPECT_FALSE(state.rememberedImage);
}

struct BrokenCase {
  const char* name;
  uint32_t code;
  int maxCalls;
};

class BrokenEnumeration : public SessionTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenEnumeration, EndsInsteadOfLoopingForEver) {
  store.put("Flash", kValueNumber, number(1));
  store.brokenFrom = 1;
  store.brokenCode = GetParam().code;
  EXPECT_EQ(session.loadFlashSettings(), 1);
  EXPECT_LE(store.enumCalls, GetParam().maxCalls);
}

INSTANTIATE_TEST_SUITE_P(Codes, BrokenEnumeration,
                         ::testing::Values(BrokenCase{"accessDenied", 5, 2},
                                           BrokenCase{"invalidHandle", 6, 2},
                                           BrokenCase{"alwaysTooLarge", kEnumMoreData, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, DeleteRemovesTheKeyAndIgnoresAMissingOne) {
  session.saveFlashSettings();
  session.deleteFlashSettings();
  EXPECT_FALSE(store.key);
  session.deleteFlashSettings();
  EXPECT_EQ(session.loadFlashSettings(), 0);
}

TEST_F(SessionTest, FailedCreateWritesNothing) {
  store.createFails = true;
  session.saveFlashSettings();
  EXPECT_FALSE(store.key);
}

}  // namespace
}  // namespace vk::test
