#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "session/session_fixture.h"

namespace vk::test {
namespace {

struct CopyCase {
  size_t bytes;
  std::vector<std::string> writes;
};

class CopyBlocks : public SessionTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyBlocks, CopiesIn256ByteBlocksEndingWithAnEmptyWrite) {
  putLibrary("lib.dll", GetParam().bytes);
  EXPECT_EQ(session.copyFileToDevice(dir.file("lib.dll"), u"\\Windows\\lib.dll"), 1);
  EXPECT_EQ(log.only("write"), GetParam().writes);
  EXPECT_EQ(log.entries().back(), "close");
  EXPECT_EQ(rapi.files["\\Windows\\lib.dll"], readBytes(dir.file("lib.dll")));
  EXPECT_TRUE(log.only("create arguments").empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopyBlocks,
                         ::testing::Values(CopyCase{0, {"write 0"}},
                                           CopyCase{256, {"write 256", "write 0"}},
                                           CopyCase{257, {"write 256", "write 1", "write 0"}}),
                         [](const auto& info) {
                           return "bytes" + std::to_string(info.param.bytes);
                         });

struct CreateCase {
  const char* name;
  uint32_t error;
  int result;
};

class CreateRefused : public SessionTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateRefused, CountsAsCopiedOnlyWhenTheFileExists) {
  putLibrary("lib.dll", 10);
  rapi.createFails = true;
  rapi.createError = GetParam().error;
  EXPECT_EQ(session.copyFileToDevice(dir.file("lib.dll"), u"\\Windows\\lib.dll"),
            GetParam().result);
  EXPECT_TRUE(log.only("write").empty());
  EXPECT_TRUE(log.only("close").empty());
}

INSTANTIATE_TEST_SUITE_P(Errors, CreateRefused,
                         ::testing::Values(CreateCase{"alreadyExists", kErrorAlreadyExists, 1},
                                           CreateCase{"accessDenied", 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, MissingDesktopFileCreatesNothing) {
  EXPECT_EQ(session.copyFileToDevice(dir.file("none.dll"), u"\\Windows\\none.dll"), 0);
  EXPECT_TRUE(log.entries().empty());
}

struct WriteFaultCase {
  const char* name;
  int failAt;
  int shortAt;
};

class WriteFault : public SessionTest, public ::testing::WithParamInterface<WriteFaultCase> {};

TEST_P(WriteFault, EndsTheCopyAndClosesTheHandheldFile) {
  putLibrary("lib.dll", 600);
  rapi.failWriteAt = GetParam().failAt;
  rapi.shortWriteAt = GetParam().shortAt;
  EXPECT_EQ(session.copyFileToDevice(dir.file("lib.dll"), u"\\Windows\\lib.dll"), 0);
  EXPECT_EQ(log.only("write").size(), 2u);  // nothing after the failed block
  EXPECT_EQ(log.entries().back(), "close");
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFault,
                         ::testing::Values(WriteFaultCase{"failed", 1, -1},
                                           WriteFaultCase{"short", -1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, LibraryWhosePathDoesNotFitIsNotCopied) {
  state.workDirectory = std::string(kMaxPath - 5, 'd');
  EXPECT_EQ(session.invokeWriteArea(), 1);
  EXPECT_TRUE(log.only("create").empty());
  EXPECT_TRUE(log.only("invoke").empty());
}

}  // namespace
}  // namespace vk::test
