// The texts the patch tool's check recognises, its log lines and its
// connection setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "flash/identity_record.h"
#include "patch/connect_types.h"
#include "patch/language_rules.h"
#include "patch/patch_log.h"
#include "patch/read_reply_watch.h"

namespace vk {
namespace {

struct OemCase {
  const char* name;
  std::string line;
  const char* code;
};

void PrintTo(const OemCase& c, std::ostream* os) {
  *os << c.name;
}

class OemCandidates : public ::testing::TestWithParam<OemCase> {};

TEST_P(OemCandidates, TakeTheCodeBeforeTheMarkerElseTheFirstCodeInTableOrder) {
  EXPECT_EQ(oemCodeOf(GetParam().line), GetParam().code);
}

const std::string kErased(0x300, '\xFF');

INSTANTIATE_TEST_SUITE_P(
    Check, OemCandidates,
    ::testing::Values(OemCase{"CodeBeforeMarker", "JEXSENGJEX OEM", "ENG"},
                      OemCase{"CodeBeforeMarkerWinsOverEarlierCode", "JEXSKORxxGERJEX OEM", "GER"},
                      OemCase{"NotACodeButAnotherInTheLine", "JEXSITAxxQQQJEX OEM", "ITA"},
                      OemCase{"TableOrderNotLineOrder", "JEXSKORxxENGxxQQQJEX OEM", "ENG"},
                      OemCase{"CodeAfterTheMarkerCounts", "JEXSQQQJEX OEMxxSPA", "SPA"},
                      OemCase{"NoCodeAnywhere", "JEXSQQQJEX OEM", ""},
                      OemCase{"PotIsNoOemCode", "JEXSPOTJEX OEM", ""},
                      OemCase{"FewerThanThreeBefore", "ENJEX OEM", ""},
                      OemCase{"LowerCaseIsNoCode", "JEXSengJEX OEM", ""},
                      OemCase{"OnlyTheFirstMarkerCounts", "JEXSQQQJEX OEMxxCHTJEX OEM", "CHT"},
                      OemCase{"NoMarker", "JEXSENG OEM", ""},
                      OemCase{"ErasedLineHasNoMarker", "JEXS" + kErased + "JEXE", ""}));

TEST(ErasedReply, NeedsFiveHundredTwelveErasedBytesFromIndexTen) {
  std::string line = "JEXS" + std::string(6, 'x') + std::string(512, '\xFF');
  EXPECT_TRUE(isErasedReply(line));
  EXPECT_FALSE(isErasedReply(line.substr(0, line.size() - 1)));  // a shorter line never matches
  line[10 + 511] = '\xFE';
  EXPECT_FALSE(isErasedReply(line));
  line[10 + 511] = '\xFF';
  line[9] = 'x';  // bytes before index 10 do not matter
  EXPECT_TRUE(isErasedReply(line));
}

struct IdentityCase {
  const char* line;
  const char* model;
  const char* kind;
  const char* language;
};

void PrintTo(const IdentityCase& c, std::ostream* os) {
  *os << '"' << c.line << '"';
}

class IdentityRecords : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityRecords, AreTakenByPositionOnlyWhenUsable) {
  IdentityFields fields = identityFieldsOf(GetParam().line);
  EXPECT_EQ(fields.modelId, GetParam().model);
  EXPECT_EQ(fields.bootloaderKind, GetParam().kind);
  EXPECT_EQ(fields.languageCode, GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(
    Check, IdentityRecords,
    ::testing::Values(IdentityCase{"JEXSLumo 7150 WBT ENGrestJEXE", "Lumo 7150", "WBT", "ENG"},
                      IdentityCase{"JEXSLUMO 7150 NBT POTJEXE", "LUMO 7150", "NBT", "POT"},
                      IdentityCase{"JEXSLumo 7150 XBT ENGJEXE", "", "", ""},
                      IdentityCase{"JEXSZumo 7150 WBT ENGJEXE", "", "", ""},
                      IdentityCase{"JEXSLumo 7150 WBT XYZJEXE", "", "", ""},
                      // Usable but short: the fields end with the line.
                      IdentityCase{"JEXSLumo WBT ENG", "Lumo WBT ", "NG", ""},
                      IdentityCase{"", "", "", ""}));

// The end of a reserved-area read's reply: only ":rbmc=", "JEXS", the
// counted bytes (zero bytes and carriage returns among them) and "JEXE"
// right after them end the read early.
TEST(ReadReplyWatch, SignalsOnlyAWholeCountedReplyAndOnlyOncePerRead) {
  const std::string data = std::string(0x2FE, 'A') + std::string("\0\r", 2);
  const struct {
    const char* name;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"whole", "rbmc Temp.txt 30000 300\r\n:rbmc=\r\nJEXS" + data + "JEXE", true},
      {"end token inside the data", ":rbmc=\r\nJEXS" + data.substr(0, 0x100) + "JEXE", false},
      {"short", ":rbmc=\r\nJEXS" + data.substr(1) + "JEXE", false},
      {"long", ":rbmc=\r\nJEXS" + data + "xJEXE", false},
      {"refused", "rbmc Temp.txt 30000 300\r\nF   \r\n", false},
      {"no header", "JEXS" + data + "JEXE", false},
  };
  for (const auto& c : cases) {
    Event whole;
    ReadReplyWatch watch(whole);
    watch.expect(0x300);
    for (char byte : c.bytes) watch.take(static_cast<uint8_t>(byte));
    EXPECT_EQ(whole.isSet(), c.whole) << c.name;
  }

  // A second whole reply without a new read, and a reply that ended before
  // the read was started, signal nothing.
  Event whole;
  ReadReplyWatch watch(whole);
  const std::string reply = ":rbmc=\r\nJEXS" + data + "JEXE";
  watch.expect(0x300);
  for (char byte : reply) watch.take(static_cast<uint8_t>(byte));
  ASSERT_TRUE(whole.wait(0));
  for (char byte : reply) watch.take(static_cast<uint8_t>(byte));
  EXPECT_FALSE(whole.isSet());
  for (char byte : reply) watch.take(static_cast<uint8_t>(byte));
  whole.set();
  watch.expect(0x300);
  EXPECT_FALSE(whole.isSet());
}

TEST(PatchLogLine, KeepsLeadingZerosAndEndsWithCarriageReturnLineFeed) {
  EXPECT_EQ(patchLogLine(9, 5, 3, "Same..."), "09:05:03 Same...\r\n");
  EXPECT_EQ(patchLogLine(23, 59, 59, "OK2"), "23:59:59 OK2\r\n");
}

class FakeRegistry : public ConnectTypesRegistry {
 public:
  explicit FakeRegistry(std::vector<size_t> present) {
    for (size_t index : present) {
      keys[std::string(kAdministratorSids[index]) + std::string(kConnectTypesKeySuffix)] = {};
    }
  }
  bool setUserDword(const std::string& subKey, const std::string& name, uint32_t value) override {
    tried.push_back(subKey);
    auto key = keys.find(subKey);
    if (key == keys.end()) return false;
    key->second[name] = value;
    return true;
  }
  std::map<std::string, std::map<std::string, uint32_t>> keys;
  std::vector<std::string> tried;
};

std::string keyOf(size_t index) {
  return std::string(kAdministratorSids[index]) + "\\Software\\Microsoft\\Windows CE Services";
}

TEST(ConnectTypes, AreWrittenUnderTheFirstAccountWhoseKeyOpensOnly) {
  FakeRegistry fourthOnly({3});
  writeConnectTypes(fourthOnly);
  EXPECT_EQ(fourthOnly.keys[keyOf(3)]["ConnectTypesAllowed"], 12u);
  EXPECT_EQ(fourthOnly.tried.size(), 4u);

  FakeRegistry firstAndFourth({0, 3});
  writeConnectTypes(firstAndFourth);
  EXPECT_EQ(firstAndFourth.keys[keyOf(0)]["ConnectTypesAllowed"], 12u);
  EXPECT_TRUE(firstAndFourth.keys[keyOf(3)].empty());

  FakeRegistry none({});
  writeConnectTypes(none);
  EXPECT_EQ(none.tried.size(), kAdministratorAccounts);
}

TEST(ConnectTypes, AccountsAreTenDistinctAdministratorIdentifiers) {
  std::map<std::string_view, int> seen;
  for (std::string_view sid : kAdministratorSids) {
    EXPECT_EQ(sid.substr(0, 9), "S-1-5-21-");
    EXPECT_EQ(sid.substr(sid.size() - 4), "-500");
    // Three decimal sub-authorities between the prefix and the account.
    std::string_view middle = sid.substr(9, sid.size() - 13);
    EXPECT_EQ(std::count(middle.begin(), middle.end(), '-'), 2) << sid;
    EXPECT_EQ(middle.find_first_not_of("0123456789-"), std::string_view::npos) << sid;
    ++seen[sid];
  }
  EXPECT_EQ(seen.size(), kAdministratorAccounts);
}

}  // namespace
}  // namespace vk
