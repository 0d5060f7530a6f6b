#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>

#include "flash/rom_image.h"
#include "image_test_support.h"
#include "platform/file_system.h"

namespace vk {
namespace {

using test::ScratchDir;

enum class Kind { file, directory, readOnlyDirectory, readOnlyFile };

struct Entry {
  std::string name;
  Kind kind;
};

void create(const ScratchDir& dir, const Entry& entry) {
  std::string path = dir.file(entry.name);
  if (entry.kind == Kind::directory || entry.kind == Kind::readOnlyDirectory) {
    std::filesystem::create_directory(path);
    if (entry.kind == Kind::readOnlyDirectory) {
      std::filesystem::permissions(
          path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    return;
  }
  test::writeBytes(path, std::vector<uint8_t>(entry.name.size() + 100, 'x'));
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << "could not create " << path;
  if (entry.kind == Kind::readOnlyFile) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  }
}

struct SearchCase {
  const char* title;
  std::vector<Entry> entries;
  const char* found;  // nullptr: no image
};

// A file name that makes the full path longer than 260 characters.
std::string overlongName() {
  return std::string(246, 'a') + ".nbf";
}

void PrintTo(const SearchCase& c, std::ostream* out) {
  *out << c.title;
}

class WorkDirectorySearch : public testing::TestWithParam<SearchCase> {};

TEST_P(WorkDirectorySearch, FindsTheImageByItsSuffix) {
  const SearchCase& c = GetParam();
  ScratchDir dir;
  for (const Entry& entry : c.entries) create(dir, entry);
  std::optional<std::string> name = firstImageName(dir.path());
  if (c.found == nullptr) {
    EXPECT_FALSE(name.has_value()) << *name;
  } else {
    EXPECT_EQ(name.value_or("<none>"), c.found);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkDirectorySearch,
    testing::Values(
        SearchCase{"empty", {}, nullptr},
        SearchCase{"other files only",
                   {{"readme.doc", Kind::file}, {"GetDeviceData.dll", Kind::file}},
                   nullptr},
        SearchCase{"names shorter than three", {{"bf", Kind::file}, {"f", Kind::file}}, nullptr},
        SearchCase{"exactly the suffix", {{"nbf", Kind::file}}, "nbf"},
        SearchCase{"no dot needed", {{"xnbf", Kind::file}}, "xnbf"},
        SearchCase{"upper case", {{"ROM.NBF", Kind::file}}, "ROM.NBF"},
        SearchCase{"mixed case", {{"rom.nBf", Kind::file}}, "rom.nBf"},
        SearchCase{"suffix not at the end", {{"rom.nbf.bak", Kind::file}}, nullptr},
        SearchCase{"directory skipped", {{"old.nbf", Kind::directory}}, nullptr},
        SearchCase{"directory skipped, file taken",
                   {{"old.nbf", Kind::directory}, {"new.nbf", Kind::file}},
                   "new.nbf"},
        SearchCase{"read-only directory skipped", {{"old.nbf", Kind::readOnlyDirectory}}, nullptr},
        SearchCase{"read-only file counts", {{"ro.nbf", Kind::readOnlyFile}}, "ro.nbf"},
        SearchCase{"path over 260 skipped", {{overlongName(), Kind::file}}, nullptr},
        SearchCase{"path over 260 skipped, short taken",
                   {{overlongName(), Kind::file}, {"short.nbf", Kind::file}},
                   "short.nbf"}),
    [](const testing::TestParamInfo<SearchCase>& info) {
      std::string name;
      for (const char* c = info.param.title; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

TEST(WorkDirectorySearch, FirstInFileSystemOrderWins) {
  ScratchDir dir;
  const std::set<std::string> images = {"a.NBF", "b.nbf", "c.nbf"};
  for (const std::string& name : images) create(dir, {name, Kind::file});
  std::optional<std::vector<DirEntry>> listed = listDirectory(dir.path());
  ASSERT_TRUE(listed);
  std::string firstListed;
  for (const DirEntry& entry : *listed) {
    if (images.count(entry.name) != 0) {
      firstListed = entry.name;
      break;
    }
  }
  EXPECT_EQ(firstImageName(dir.path()).value_or("<none>"), firstListed);
}

TEST(WorkDirectorySearch, MissingDirectoryHasNoImage) {
  ScratchDir dir;
  EXPECT_FALSE(firstImageName(dir.file("gone")).has_value());
  EXPECT_EQ(imageSizeInWorkDirectory(dir.file("gone")), 0u);
}

TEST(WorkDirectorySearch, SizeIsTheFullSizeOfTheImage) {
  ScratchDir dir;
  create(dir, {"readme.doc", Kind::file});
  test::writeBytes(dir.file("rom.nbf"), std::vector<uint8_t>(12345, 0));
  EXPECT_EQ(imageSizeInWorkDirectory(dir.path()), 12345u);
}

TEST(FindImageInWorkDirectory, SetsTheImagePathOrShowsImageNotFound) {
  ScratchDir dir;
  WizardState state;
  state.workDirectory = dir.path();
  test::RecordingUi ui;
  EXPECT_FALSE(findImageInWorkDirectory(state, ui));
  EXPECT_EQ(ui.calls, std::vector<std::string>{"page 103"});  // its Exit ends the run
  EXPECT_TRUE(state.imagePath.empty());

  ui.calls.clear();
  create(dir, {"romnbf", Kind::file});
  EXPECT_TRUE(findImageInWorkDirectory(state, ui));
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_EQ(state.imagePath, joinPath(dir.path(), "romnbf").value());
  EXPECT_TRUE(std::filesystem::exists(state.imagePath));
}

}  // namespace
}  // namespace vk
