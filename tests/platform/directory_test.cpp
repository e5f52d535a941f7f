// The current directory and its listing by a "*.ext" pattern.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "module/module_state.h"
#include "platform/platform.h"
#include "tests/support/temp_folder.h"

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
  // The tests enter folders without always leaving them; the platform side forgets them here.
  void TearDown() override {
    PlatformResetDirectoryState();
    ASSERT_EQ(chdir(start_.c_str()), 0);
  }
  std::string start_;
};

TEST_F(DirectoryTest, ListsMatchingNamesWithoutRegardToCaseAndTellsFoldersFromFiles) {
  TempFolder folder;
  for (const char* name :
       {"spiral.rms", "TUNNEL.RMS", "Mixed.RmS", "spiral.rmsx", "notes.txt", "rms"})
    WriteBytes(folder.File(name), "x");
  std::filesystem::create_directory(folder.File("old.rms"));
  // Neither files nor folders: a pipe, and a link to a device.
  ASSERT_EQ(mkfifo(folder.File("pipe.rms").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder.File("zero.rms"));
  ASSERT_TRUE(PlatformChangeDirectory(folder.path().c_str()));
  const std::map<std::string, bool> expected = {
      {"Mixed.RmS", false}, {"TUNNEL.RMS", false}, {"old.rms", true}, {"spiral.rms", false}};
  EXPECT_EQ(List("*.rms"), expected);
  EXPECT_TRUE(List("*.rps").empty());
}

// The order does not depend on the file system: names as capitals, as the target lists them, so
// "_" (after "Z") follows the letters, and the order of creation plays no part.
TEST_F(DirectoryTest, ListsInNameOrderWithLettersComparedAsCapitals) {
  TempFolder folder;
  for (const char* name :
       {"zoom.rms", "b_2.rms", "Apple.rms", "b2.rms", "_first.rms", "bee.rms", "a.rms"})
    WriteBytes(folder.File(name), "x");
  ASSERT_TRUE(PlatformChangeDirectory(folder.path().c_str()));
  std::vector<std::string> order;
  DirectoryEntry entry{};
  DirectoryListing* listing = PlatformListFirst("*.rms", &entry);
  ASSERT_NE(listing, nullptr);
  do order.push_back(entry.name);
  while (PlatformListNext(listing, &entry));
  PlatformListEnd(listing);
  const std::vector<std::string> expected = {"a.rms",   "Apple.rms", "b2.rms",    "bee.rms",
                                             "b_2.rms", "zoom.rms",  "_first.rms"};
  EXPECT_EQ(order, expected);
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

// A reset forgets every folder entered: a later ".." goes to the parent of the current directory,
// not back into a folder of the earlier walk, and a walk left unfinished no longer counts against
// the folders that can be entered. ResetModuleState does the same.
TEST_F(DirectoryTest, AResetForgetsTheFoldersEntered) {
  TempFolder folder;
  std::filesystem::create_directories(folder.File("A"));
  std::filesystem::create_directories(folder.File("B/sub"));
  const std::string top = std::filesystem::canonical(folder.path()).string();
  for (void (*reset)() : {PlatformResetDirectoryState, ResetModuleState}) {
    ASSERT_TRUE(PlatformChangeDirectory(folder.path().c_str()));
    ASSERT_TRUE(PlatformChangeDirectory("A"));
    reset();
    ASSERT_EQ(chdir((top + "/B/sub").c_str()), 0);
    ASSERT_TRUE(PlatformChangeDirectory(".."));
    EXPECT_EQ(CurrentDirectory(), top + "/B");
  }
  // Walks that never came back fill the record of entered folders until no folder can be entered.
  int entered = 0;
  while (entered < 100 && PlatformChangeDirectory(top.c_str())) ++entered;
  ASSERT_LT(entered, 100);
  EXPECT_FALSE(PlatformChangeDirectory("A"));
  PlatformResetDirectoryState();
  EXPECT_TRUE(PlatformChangeDirectory("A"));
  EXPECT_EQ(CurrentDirectory(), top + "/A");
}

}  // namespace
