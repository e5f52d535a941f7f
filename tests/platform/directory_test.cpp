// The current directory and its listing by a "*.ext" pattern.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <string>

#include "platform/platform.h"
#include "temp_folder.h"

namespace {

// Name -> is a directory, for every entry the listing of the current directory yields.
std::map<std::string, bool> List(const char* pattern) {
  std::map<std::string, bool> found;
  DirectoryEntry entry{};
  DirectoryListing* listing = PlatformListFirst(pattern, &entry);
  if (listing == nullptr) return found;
  do {
    EXPECT_TRUE(entry.attributesKnown);
    found[entry.name] = entry.isDirectory;
  } while (PlatformListNext(listing, &entry));
  PlatformListEnd(listing);
  return found;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { start_ = CurrentDirectory(); }
  void TearDown() override { ASSERT_EQ(chdir(start_.c_str()), 0); }
  std::string start_;
};

TEST_F(DirectoryTest, ListsMatchingNamesWithoutRegardToCaseAndTellsFoldersFromFiles) {
  TempFolder folder;
  for (const char* name : {"spiral.rms", "TUNNEL.RMS", "Mixed.RmS", "spiral.rmsx", "notes.txt", "rms"})
    WriteBytes(folder.File(name), "x");
  std::filesystem::create_directory(folder.File("old.rms"));
  ASSERT_TRUE(PlatformChangeDirectory(folder.path().c_str()));
  const std::map<std::string, bool> expected = {
      {"Mixed.RmS", false}, {"TUNNEL.RMS", false}, {"old.rms", true}, {"spiral.rms", false}};
  EXPECT_EQ(List("*.rms"), expected);
  EXPECT_TRUE(List("*.rps").empty());
}

TEST_F(DirectoryTest, ChangesIntoAFolderAndBack) {
  TempFolder folder;
  std::filesystem::create_directory(folder.File("Moves"));
  WriteBytes(folder.File("Moves/a.rms"), "x");
  ASSERT_TRUE(PlatformChangeDirectory(folder.path().c_str()));
  const std::string top = CurrentDirectory();
  EXPECT_FALSE(PlatformChangeDirectory("Color"));  // missing: stays where it was
  EXPECT_EQ(CurrentDirectory(), top);
  ASSERT_TRUE(PlatformChangeDirectory("Moves"));
  EXPECT_EQ(List("*.rms").size(), 1u);
  ASSERT_TRUE(PlatformChangeDirectory(".."));
  EXPECT_EQ(CurrentDirectory(), top);
}

TEST_F(DirectoryTest, EmptyFolderAndBadArgumentsGiveNoListing) {
  TempFolder folder;
  ASSERT_TRUE(PlatformChangeDirectory(folder.path().c_str()));
  DirectoryEntry entry{};
  EXPECT_EQ(PlatformListFirst("*.rms", &entry), nullptr);
  EXPECT_EQ(PlatformListFirst(nullptr, &entry), nullptr);
  EXPECT_FALSE(PlatformListNext(nullptr, &entry));
  PlatformListEnd(nullptr);
  EXPECT_FALSE(PlatformChangeDirectory(nullptr));
}

}  // namespace
