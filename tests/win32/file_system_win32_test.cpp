/*
 * Tests the platform file layer on Windows against the system's own answers: listDirectory is
 * checked entry by entry against a raw FindFirstFileA/FindNextFileA walk, joinPath against its
 * separator rule and the kMaxPath bound, currentDirectory against SetCurrentDirectoryA, and
 * InputFile against open failures, shared reading, offsets past 4 GiB and use after close. Each
 * fixture builds its files in a ScratchDirectory, so SetUp must find it valid before any file is
 * added. searchOrder is the reference listing, and findEntry picks one entry out of a listing by
 * exact name.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"
#include "win32/scratch_directory.h"

namespace vk {
namespace {

using test::ScratchDirectory;

// 4 << 30 bytes is the first size a 32-bit length cannot hold, so sizes and offsets above it need
// the high half of the 64-bit value.
constexpr uint64_t kFourGiB = 4ull << 30;

const DirEntry* findEntry(const std::vector<DirEntry>& entries, const std::string& name) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const DirEntry& entry) { return entry.name == name; });
  // The pointer refers into `entries`, so it is only good while that vector lives unchanged.
  return it == entries.end() ? nullptr : &*it;
}

// The entries exactly as the Windows directory search hands them out.
std::vector<DirEntry> searchOrder(const std::string& directory) {
  std::vector<DirEntry> entries;
  WIN32_FIND_DATAA found{};
  // The search pattern also yields "." and "..", which the order test expects listDirectory to
  // keep.
  HANDLE search = FindFirstFileA((directory + "\\*.*").c_str(), &found);
  // A search that cannot start gives an empty list.
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    entries.push_back({found.cFileName, found.dwFileAttributes});
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return entries;
}

class Win32ListDirectory : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.valid());
    // Created out of name order so that a sorted listing would stand out.
    for (const char* name : {"m.nbf", "b.NBF", "z.txt", "a.bin"})
      ASSERT_TRUE(scratch_.addFile(name));
    ASSERT_TRUE(scratch_.addDirectory("old.nbf"));
    ASSERT_TRUE(scratch_.addFile("readonly.nbf"));
    // Set after addFile, so the file is created while still writable.
    ASSERT_TRUE(
        SetFileAttributesA(scratch_.pathOf("readonly.nbf").c_str(), FILE_ATTRIBUTE_READONLY));
  }

  ScratchDirectory scratch_;
};

TEST_F(Win32ListDirectory, KeepsTheSearchOrderAndItsDotEntries) {
  const auto entries = listDirectory(scratch_.path());
  ASSERT_TRUE(entries.has_value());
  const std::vector<DirEntry> expected = searchOrder(scratch_.path());
  ASSERT_EQ(entries->size(), expected.size());
  // Comparing index by index makes any sorting or filtering inside listDirectory fail here.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*entries)[i].name, expected[i].name) << "entry " << i;
    EXPECT_EQ((*entries)[i].attributes, expected[i].attributes) << "entry " << i;
  }
  EXPECT_NE(findEntry(*entries, "."), nullptr);
  EXPECT_NE(findEntry(*entries, ".."), nullptr);
}

TEST_F(Win32ListDirectory, GivesTheAttributeWordsAsIs) {
  const auto entries = listDirectory(scratch_.path());
  ASSERT_TRUE(entries.has_value());
  const DirEntry* directory = findEntry(*entries, "old.nbf");
  const DirEntry* readOnly = findEntry(*entries, "readonly.nbf");
  const DirEntry* plain = findEntry(*entries, "m.nbf");
  ASSERT_TRUE(directory && readOnly && plain);
  // The attribute words arrive as the system gives them.
  EXPECT_EQ(directory->attributes, kAttributeDirectory);
  // The files are checked through masks, so other bits the system sets on them do not matter; only
  // the directory's word is compared whole.
  EXPECT_EQ(readOnly->attributes & (kAttributeReadOnly | kAttributeDirectory), kAttributeReadOnly);
  EXPECT_EQ(plain->attributes & kAttributeDirectory, 0u);
}

TEST(Win32ListDirectoryMissing, IsNothing) {
  ScratchDirectory scratch;
  ASSERT_TRUE(scratch.valid());
  // The scratch directory exists and only "absent" inside it does not, so the failure comes from
  // the missing entry itself.
  EXPECT_FALSE(listDirectory(scratch.pathOf("absent")).has_value());
}

TEST(Win32JoinPath, UsesBackslashAndTheMaxPathBound) {
  struct Case {
    std::string directory;
    std::string name;
    std::optional<std::string> expected;
  };
  const std::string base = "C:\\" + std::string(200, 'd');
  // The longest name whose joined path still fits kMaxPath with its terminator.
  const std::string fits(kMaxPath - 1 - base.size() - 1, 'n');
  const Case cases[] = {
      {"C:\\work", "rom.nbf", std::string("C:\\work\\rom.nbf")},
      {"C:\\", "rom.nbf", std::string("C:\\rom.nbf")},
      {"C:\\work/", "rom.nbf", std::string("C:\\work/rom.nbf")},
      {base, fits, base + "\\" + fits},
      {base, fits + "n", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joinPath(c.directory, c.name), c.expected) << c.directory.size() << "+" << c.name;
  }
}

TEST(Win32CurrentDirectory, FollowsTheProcessDirectory) {
  ScratchDirectory scratch;
  ASSERT_TRUE(scratch.valid());
  const std::string before = currentDirectory();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(SetCurrentDirectoryA(scratch.path().c_str()));
  const std::string inside = currentDirectory();
  ASSERT_TRUE(SetCurrentDirectoryA(before.c_str()));
  // Compared without case, since Windows paths may come back in a different case than they were
  // set.
  EXPECT_EQ(lstrcmpiA(inside.c_str(), scratch.path().c_str()), 0) << inside;
  EXPECT_EQ(currentDirectory(), before);
}

class Win32InputFile : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.valid()); }
  ScratchDirectory scratch_;
};

TEST_F(Win32InputFile, ReportsWhyItCannotOpen) {
  ASSERT_TRUE(scratch_.addDirectory("folder.nbf"));
  ASSERT_TRUE(scratch_.addFile("locked.nbf", "x"));
  // Another program holds this one without sharing it.
  HANDLE holder = CreateFileA(scratch_.pathOf("locked.nbf").c_str(), GENERIC_READ | GENERIC_WRITE,
                              0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const struct {
    std::string path;
    OpenError expected;
  } cases[] = {
      {scratch_.pathOf("absent.nbf"), OpenError::notFound},
      {scratch_.pathOf("absent\\rom.nbf"), OpenError::notFound},
      {scratch_.pathOf("folder.nbf"), OpenError::isDirectory},
      {scratch_.pathOf("locked.nbf"), OpenError::accessDenied},
  };
  for (const auto& c : cases) {
    InputFile file;
    EXPECT_EQ(file.open(c.path), c.expected) << c.path;
    EXPECT_FALSE(file.isOpen()) << c.path;
  }
  CloseHandle(holder);
}

TEST_F(Win32InputFile, IsSharedWithOtherReaders) {
  ASSERT_TRUE(scratch_.addFile("rom.nbf", "0123456789"));
  InputFile first;
  InputFile second;
  ASSERT_EQ(first.open(scratch_.pathOf("rom.nbf")), OpenError::none);
  // Both opens succeed only if InputFile opens with read sharing.
  ASSERT_EQ(second.open(scratch_.pathOf("rom.nbf")), OpenError::none);
  char a[4] = {};
  char b[4] = {};
  EXPECT_EQ(first.read(a, 3), 3);
  // Each handle keeps its own position: the first reads from 0 and the second from 7.
  ASSERT_TRUE(second.seek(7));
  EXPECT_EQ(second.read(b, 3), 3);
  EXPECT_STREQ(a, "012");
  EXPECT_STREQ(b, "789");
}

TEST_F(Win32InputFile, SizesSeeksAndReadsPastFourGiB) {
  // A sparse file: only the marker past 4 GiB takes room on the disk.
  const std::string path = scratch_.pathOf("large.nbf");
  ASSERT_TRUE(scratch_.addFile("large.nbf"));
  const uint64_t size = kFourGiB + 4096;
  const uint64_t markerAt = kFourGiB + 100;
  const char marker[] = "JEXSmark";
  {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    const bool grown = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    at.QuadPart = static_cast<LONGLONG>(markerAt);
    DWORD written = 0;
    const bool marked = grown && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                        WriteFile(file, marker, 8, &written, nullptr) && written == 8;
    CloseHandle(file);
    // Growing fails on volumes whose files must stay below 4 GiB, such as FAT32; such a volume
    // skips the test instead of failing it.
    if (!grown) GTEST_SKIP() << "the file system cannot hold a file past 4 GiB";
    ASSERT_TRUE(marked);
  }
  InputFile file;
  ASSERT_EQ(file.open(path), OpenError::none);
  uint64_t reported = 0;
  ASSERT_TRUE(file.size(&reported));
  EXPECT_EQ(reported, size);

  char got[9] = {};
  ASSERT_TRUE(file.seek(markerAt));
  EXPECT_EQ(file.read(got, 8), 8);
  EXPECT_STREQ(got, marker);

  char tail[16];
  ASSERT_TRUE(file.seek(size - 4));
  // Four bytes remain before the end, so a 16-byte read returns 4, and the next one returns 0 at
  // end of file rather than the -1 of a closed file.
  EXPECT_EQ(file.read(tail, sizeof tail), 4);
  EXPECT_EQ(file.read(tail, sizeof tail), 0);
}

TEST_F(Win32InputFile, RefusesEveryCallOnceClosed) {
  ASSERT_TRUE(scratch_.addFile("rom.nbf", "abc"));
  InputFile file;
  ASSERT_EQ(file.open(scratch_.pathOf("rom.nbf")), OpenError::none);
  file.close();
  // Closing twice must be harmless.
  file.close();
  uint64_t size = 0;
  char byte = 0;
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(file.size(&size));
  EXPECT_FALSE(file.seek(0));
  EXPECT_EQ(file.read(&byte, 1), -1);
}

}  // namespace
}  // namespace vk
