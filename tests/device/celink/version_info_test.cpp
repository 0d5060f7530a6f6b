#include "version_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_files.h"

namespace celink {
namespace {

VersionInfo libraryVersion() {
  VersionInfo info;
  std::string error;
  EXPECT_TRUE(
      parseVersionInfo(testing::readText(testing::deviceSource("version_info.txt")), info, error))
      << error;
  return info;
}

TEST(VersionInfo, ReadsTheLibraryDescription) {
  VersionInfo info = libraryVersion();
  EXPECT_EQ(info.fileVersion, (std::array<uint16_t, 4>{1, 4, 0, 0}));
  EXPECT_EQ(info.productVersion, (std::array<uint16_t, 4>{1, 4, 0, 0}));
  EXPECT_EQ(info.fileType, 2u);
  EXPECT_EQ(info.language, 0x0409);
  EXPECT_EQ(info.codepage, 1200);
  ASSERT_EQ(info.strings.size(), 4u);
  EXPECT_EQ(info.strings[0],
            std::make_pair(std::string("FileDescription"), std::string("Orb_WriteReserveArea")));
  EXPECT_EQ(info.strings[2],
            std::make_pair(std::string("InternalName"), std::string("Orb_WriteReserveArea")));
}

TEST(VersionInfo, KeepsSpacesInsideStringValues) {
  VersionInfo info;
  std::string error;
  ASSERT_TRUE(parseVersionInfo("string Comments  two  words \n", info, error)) << error;
  EXPECT_EQ(info.strings[0].second, "two  words");
}

TEST(VersionInfo, RejectsMalformedLines) {
  const char* cases[] = {"fileversion 1.4.0",   "fileversion 1.4.0.0.0",
                         "fileversion 1.x.0.0", "productversion 1.4.0.65536",
                         "filetype driver",     "language 0x10000",
                         "colour blue",         "string OnlyKey"};
  for (const char* text : cases) {
    VersionInfo info;
    std::string error;
    EXPECT_FALSE(parseVersionInfo(text, info, error)) << text;
  }
}

TEST(VersionInfo, FixedInfoCarriesTheVersionsAndFileType) {
  Bytes b = buildVersionResource(libraryVersion());
  // Header (6 bytes) and "VS_VERSION_INFO" with terminator (32 bytes), padded.
  constexpr size_t kFixed = 40;
  ASSERT_GE(b.size(), kFixed + 52);
  EXPECT_EQ(get16(b, 0), b.size());
  EXPECT_EQ(get16(b, 2), 52);
  EXPECT_EQ(get32(b, kFixed), 0xFEEF04BDu);
  EXPECT_EQ(get32(b, kFixed + 8), 0x00010004u);   // file version 1.4
  EXPECT_EQ(get32(b, kFixed + 12), 0x00000000u);  // .0.0
  EXPECT_EQ(get32(b, kFixed + 16), 0x00010004u);  // product version
  EXPECT_EQ(get32(b, kFixed + 36), 2u);           // a DLL
}

// The resource compiler of the mingw toolchain is an independent writer of
// the same structure: both must give the same bytes.
TEST(VersionInfo, MatchesTheResourceCompiler) {
  std::string windres = VK_WINDRES;
  if (windres.empty() || windres.find("NOTFOUND") != std::string::npos) {
    GTEST_SKIP() << "no windres";
  }
  std::string dir = VK_TEST_TMP_DIR;
  std::ofstream(dir + "/version_test.rc") << R"(1 VERSIONINFO
FILEVERSION 1,4,0,0
PRODUCTVERSION 1,4,0,0
FILEFLAGSMASK 0x3f
FILEFLAGS 0
FILEOS 0x4
FILETYPE 0x2
FILESUBTYPE 0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "FileDescription", "Orb_WriteReserveArea"
      VALUE "FileVersion", "1.4.0.0"
      VALUE "InternalName", "Orb_WriteReserveArea"
      VALUE "ProductVersion", "1.4.0.0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
)";
  std::string command =
      windres + " -O res " + dir + "/version_test.rc " + dir + "/version_test.res";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Bytes res = testing::readBytes(dir + "/version_test.res");
  // A .res file is a list of (data size, header size, header, data); the
  // first entry is an empty marker.
  size_t at = 0;
  Bytes data;
  while (at + 8 <= res.size() && data.empty()) {
    uint32_t dataSize = get32(res, at), headerSize = get32(res, at + 4);
    ASSERT_LE(at + headerSize + dataSize, res.size());
    data.assign(res.begin() + at + headerSize, res.begin() + at + headerSize + dataSize);
    at = alignUp(static_cast<uint32_t>(at + headerSize + dataSize), 4);
  }
  EXPECT_EQ(buildVersionResource(libraryVersion()), data);
}

}  // namespace
}  // namespace celink
