// The script library: scanning the four folders, the built-in fallbacks, the biased choice and
// the reordering of a list by each pick.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/script_library.h"
#include "module/module_state.h"
#include "platform/random.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder that the test runs in: the scan looks in the current directory.
class LibraryFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleState();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    home_ = cwd;
    std::string pattern = (fs::temp_directory_path() / "ravlo-library-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    ResetModuleState();
    EXPECT_EQ(chdir(home_.c_str()), 0);
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  std::string CurrentDirectory() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string();
  }
  std::vector<std::string> Names(ScriptKind kind) {
    std::vector<std::string> names;
    const ScriptList& list = scriptLists[static_cast<int>(kind)];
    for (int32_t i = 0; i < list.count; ++i) names.push_back(list.scripts[i]->name);
    return names;
  }

  std::string home_;
  fs::path root_;
};

const char kGoodMove[] = "(declare move (set $srcX (* $x 0.9)))";

TEST_F(LibraryFolder, KeepsOnlyFilesThatCompileAndLeavesTheDirectoryAsItWas) {
  Write("Moves/spiral.rms", kGoodMove);
  fs::create_directories(root_ / "Moves/old.rms");
  Write("Moves/broken.rms", "(declare move (set $srcX");
  Write("Moves/noise.rms", std::string("\x00\x01\xff\xfe(((\x80", 8));
  Write("Moves/notes.txt", kGoodMove);
  fs::create_symlink(root_ / "nowhere.rms", root_ / "Moves/ghost.rms");
  const std::string before = CurrentDirectory();
  LoadScriptLibrary();
  EXPECT_EQ(CurrentDirectory(), before);
  EXPECT_EQ(Names(ScriptKind::Move), std::vector<std::string>{"spiral.rms"});
}

// A folder reached through a link is left through ".." like any other, which must lead back to
// where the scan started.
TEST_F(LibraryFolder, AFolderReachedThroughALinkLeavesTheDirectoryAsItWas) {
  Write("elsewhere/deep/Moves/spiral.rms", kGoodMove);
  fs::create_directory_symlink(root_ / "elsewhere/deep/Moves", root_ / "Moves");
  const std::string before = CurrentDirectory();
  LoadScriptLibrary();
  EXPECT_EQ(CurrentDirectory(), before);
  EXPECT_EQ(Names(ScriptKind::Move), std::vector<std::string>{"spiral.rms"});
}

TEST_F(LibraryFolder, UnreadableFilesAndFoldersAreSkipped) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Write("Moves/spiral.rms", kGoodMove);
  Write("Moves/locked.rms", kGoodMove);
  chmod((root_ / "Moves/locked.rms").c_str(), 0);
  Write("Color/a.rcs", "(declare color (set $red 1))");
  chmod((root_ / "Color").c_str(), 0);
  const std::string before = CurrentDirectory();
  LoadScriptLibrary();
  EXPECT_EQ(CurrentDirectory(), before);
  EXPECT_EQ(Names(ScriptKind::Move), std::vector<std::string>{"spiral.rms"});
  EXPECT_EQ(Names(ScriptKind::Color),
            std::vector<std::string>{BuiltinScriptName(ScriptKind::Color)});
}

// A pipe named like a script is no script file: the scan passes over it instead of waiting for a
// writer that never comes. Run in a child process with an alarm, so that a wait fails the test
// instead of holding it up.
TEST_F(LibraryFolder, APipeNamedLikeAScriptDoesNotHoldTheScanUp) {
  Write("Moves/spiral.rms", kGoodMove);
  ASSERT_EQ(mkfifo((root_ / "Moves/pipe.rms").c_str(), 0600), 0);
  const std::string before = CurrentDirectory();
  EXPECT_EXIT(
      {
        alarm(5);
        LoadScriptLibrary();
        const bool scanned = Names(ScriptKind::Move) == std::vector<std::string>{"spiral.rms"} &&
                             CurrentDirectory() == before;
        _exit(scanned ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// With every folder missing the three kinds with a fallback get exactly their built-in script,
// and Particle stays empty however often it is asked.
TEST_F(LibraryFolder, MissingFoldersFallBackToTheBuiltInScripts) {
  LoadScriptLibrary();
  for (ScriptKind kind : {ScriptKind::Move, ScriptKind::Color, ScriptKind::Waveform}) {
    ASSERT_EQ(Names(kind), std::vector<std::string>{BuiltinScriptName(kind)});
    EXPECT_NE(scriptLists[static_cast<int>(kind)].scripts[0]->blockCount, 0);
  }
  EXPECT_EQ(scriptLists[static_cast<int>(ScriptKind::Particle)].count, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PickScript(ScriptKind::Particle), nullptr);
}

TEST_F(LibraryFolder, BuiltInNamesReadWellWithoutTheirExtension) {
  for (ScriptKind kind : {ScriptKind::Move, ScriptKind::Color, ScriptKind::Waveform}) {
    const std::string name = BuiltinScriptName(kind);
    ASSERT_GT(name.size(), 4u);
    EXPECT_EQ(name.substr(0, name.size() - 4), "built-in");
  }
  EXPECT_EQ(BuiltinScriptName(ScriptKind::Particle), nullptr);
}

// A missing Moves folder must not shift the other kinds' scans into the wrong folder.
TEST_F(LibraryFolder, EachKindLooksInItsOwnFolder) {
  Write("Color/warm.rcs", "(declare color (set $red $value))");
  Write("WaveForm/line.rws", "(declare waveform (set $x0 $step))");
  fs::create_directories(root_ / "Particle");
  Write("Particle/stray.rcs", "(declare particle (set $x 0))");
  Write("Color/misplaced.rws", "(declare waveform (set $x0 0))");
  LoadScriptLibrary();
  EXPECT_EQ(Names(ScriptKind::Move), std::vector<std::string>{"built-in.rms"});
  EXPECT_EQ(Names(ScriptKind::Color), std::vector<std::string>{"warm.rcs"});
  EXPECT_EQ(Names(ScriptKind::Waveform), std::vector<std::string>{"line.rws"});
  EXPECT_EQ(Names(ScriptKind::Particle), std::vector<std::string>{});
}

// Each script owns its name: the listing's entry is overwritten by the next file.
TEST_F(LibraryFolder, EveryScriptKeepsItsOwnName) {
  Write("Particle/one.rps", "(declare particle (set $x 1))");
  Write("Particle/two.rps", "(declare particle (set $x 2))");
  Write("Particle/three.rps", "(declare particle (set $x 3))");
  LoadScriptLibrary();
  std::vector<std::string> names = Names(ScriptKind::Particle);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one.rps", "three.rps", "two.rps"}));
}

// A folder with more files than a list holds keeps the first ones listed and ignores the rest.
TEST_F(LibraryFolder, AFullListIgnoresFurtherFiles) {
  for (int i = 0; i < kScriptListCapacity + 6; ++i)
    Write("Particle/p" + std::to_string(i) + ".rps", "(declare particle (set $x 1))");
  const std::string before = CurrentDirectory();
  LoadScriptLibrary();
  EXPECT_EQ(CurrentDirectory(), before);
  EXPECT_EQ(scriptLists[static_cast<int>(ScriptKind::Particle)].count, kScriptListCapacity);
}

// The generator state whose next draw yields value: the draw computes state * 214013 + 2531011
// and yields bits 16..30, so the state before is (value << 16) - 2531011 times the inverse of the
// multiplier modulo 2^32.
uint32_t StateBeforeDraw(int32_t value) {
  uint32_t inverse = 1;
  for (int i = 0; i < 5; ++i) inverse *= 2 - 214013u * inverse;  // Newton's step doubles the bits
  return ((static_cast<uint32_t>(value) << 16) - 2531011u) * inverse;
}

std::vector<int> IndexCounts(int32_t n) {
  std::vector<int> counts(static_cast<size_t>(n), 0);
  for (int32_t value = 0; value < 32768; ++value) {
    randomState.state = StateBeforeDraw(value);
    const int32_t i = BiasedIndex(n);
    EXPECT_GE(i, 0);
    EXPECT_LT(i, n);
    if (i >= 0 && i < n) ++counts[static_cast<size_t>(i)];
  }
  return counts;
}

TEST(BiasedIndex, FavoursTheFrontOverEveryValueOfTheGenerator) {
  randomState.state = 12345;
  const uint32_t before = randomState.state;
  randomState.state = StateBeforeDraw(777);
  EXPECT_EQ(NextRandom(), 777);
  randomState.state = before;

  EXPECT_EQ(IndexCounts(1), std::vector<int>({32768}));
  // n = 2: only r = 0 of r = 0..3 gives index 1.
  EXPECT_EQ(IndexCounts(2), std::vector<int>({24576, 8192}));
  // n = 3: 32768 values fall 3641 times on residues 0..7 and 3640 times on 8; index 2 comes from
  // r = 0, index 1 from 1..3, index 0 from 4..8.
  EXPECT_EQ(IndexCounts(3), std::vector<int>({4 * 3641 + 3640, 3 * 3641, 3641}));
}

TEST(BiasedIndex, LargeListsOnlyReachTheirLastPositions) {
  const std::vector<int> counts = IndexCounts(kScriptListCapacity);
  int reached = 0;
  for (int32_t i = 0; i < kScriptListCapacity; ++i) {
    if (counts[static_cast<size_t>(i)] == 0) continue;
    ++reached;
    EXPECT_GE(i, kScriptListCapacity - 182);
  }
  EXPECT_EQ(reached, 182);
}

class PickOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleState();
    ScriptList& list = scriptLists[static_cast<int>(ScriptKind::Color)];
    for (int i = 0; i < 4; ++i) list.scripts[i] = &scripts_[i];
    list.count = 4;
  }
  void TearDown() override {
    scriptLists[static_cast<int>(ScriptKind::Color)].count = 0;
    ResetModuleState();
  }
  std::string Order() {
    std::string order;
    const ScriptList& list = scriptLists[static_cast<int>(ScriptKind::Color)];
    for (int32_t i = 0; i < list.count; ++i)
      order += static_cast<char>('A' + (list.scripts[i] - scripts_));
    return order;
  }
  Script* PickWithDraw(int32_t value) {
    randomState.state = StateBeforeDraw(value);
    return PickScript(ScriptKind::Color);
  }
  static Script scripts_[4];
};
Script PickOrder::scripts_[4];

// For n = 4, r = value mod 16: r = 4..8 gives k = 2 and index 1, r = 0 gives index 3.
TEST_F(PickOrder, ThePickedScriptMovesToTheEnd) {
  EXPECT_EQ(PickWithDraw(5), &scripts_[1]);
  EXPECT_EQ(Order(), "ACDB");
  EXPECT_EQ(PickWithDraw(16), &scripts_[1]);
  EXPECT_EQ(Order(), "ACDB");
  EXPECT_EQ(PickWithDraw(15), &scripts_[0]);
  EXPECT_EQ(Order(), "CDBA");
}

TEST_F(PickOrder, ASingleScriptIsAlwaysPickedAndNeverMoves) {
  scriptLists[static_cast<int>(ScriptKind::Color)].count = 1;
  for (int32_t value : {0, 1, 32767}) EXPECT_EQ(PickWithDraw(value), &scripts_[0]);
  EXPECT_EQ(Order(), "A");
}

}  // namespace

namespace {

// Left-out scripts: the draw is the biased draw over the scripts left, in list order. For three
// left, r = value mod 9 gives index 2 for r = 0, 1 for r = 1..3 and 0 for r = 4..8.
TEST_F(PickOrder, LeftOutScriptsAreSkippedByADrawOverTheOthers) {
  hostChoice.excluded[static_cast<int>(ScriptKind::Color)][0] = &scripts_[1];
  hostChoice.excludedCount[static_cast<int>(ScriptKind::Color)] = 1;
  EXPECT_EQ(PickWithDraw(0), &scripts_[3]);  // of A C D, the last
  EXPECT_EQ(Order(), "ABCD");
  EXPECT_EQ(PickWithDraw(4), &scripts_[0]);  // the first
  EXPECT_EQ(Order(), "BCDA");
  EXPECT_EQ(PickWithDraw(1), &scripts_[3]);  // of C D A, the middle one
  EXPECT_EQ(Order(), "BCAD");
  for (int32_t value = 0; value < 64; ++value) EXPECT_NE(PickWithDraw(value), &scripts_[1]);
}

// With every script left out the draw is the plain one over all of them, and a held kind's pick
// is its held script, leaving the list as it was.
TEST_F(PickOrder, AllLeftOutPicksFromAllAndAHeldKindKeepsItsScript) {
  for (int i = 0; i < 4; ++i)
    hostChoice.excluded[static_cast<int>(ScriptKind::Color)][i] = &scripts_[i];
  hostChoice.excludedCount[static_cast<int>(ScriptKind::Color)] = 4;
  EXPECT_EQ(PickWithDraw(5), &scripts_[1]);
  EXPECT_EQ(Order(), "ACDB");
  hostChoice.held[static_cast<int>(ScriptKind::Color)] = 1;
  hostChoice.heldScript[static_cast<int>(ScriptKind::Color)] = &scripts_[2];
  for (int32_t value : {0, 5, 15}) EXPECT_EQ(PickWithDraw(value), &scripts_[2]);
  EXPECT_EQ(Order(), "ACDB");
}

}  // namespace
