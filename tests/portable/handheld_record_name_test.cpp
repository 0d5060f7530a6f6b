// The name of a handheld's own resume record, made from its port's name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/settings_store.h"

namespace vk {
namespace {

TEST(HandheldRecordName, KeepsPlainNamesAndEscapesEverythingElse) {
  struct Case {
    const char* port;
    const char* name;
  };
  const Case cases[] = {
      {"COM3", "COM3"},
      {"/dev/ttyUSB0", "%2Fdev%2FttyUSB0"},
      {"\\\\.\\COM10", "%5C%5C.%5CCOM10"},
      {"a b%", "a%20b%25"},
      {".", "%2E"},
      {"..", "%2E."},
      {"tty.usb-1_2", "tty.usb-1_2"},
  };
  for (const Case& c : cases) EXPECT_EQ(handheldRecordName(c.port), c.name) << c.port;
}

TEST(HandheldRecordName, NoTwoPortsShareARecord) {
  const char* ports[] = {"/dev/a_b", "/dev/a/b", "/dev/a%2Fb", "_dev_a_b", "%2Fdev%2Fa_b"};
  std::set<std::string> names;
  for (const char* port : ports) names.insert(handheldRecordName(port));
  EXPECT_EQ(names.size(), std::size(ports));
}

}  // namespace
}  // namespace vk
