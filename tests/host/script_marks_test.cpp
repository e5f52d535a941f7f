// The marks file as the player reads and changes it: every line it does not own survives a change,
// a change merges with what another writer put in the file meanwhile, and damaged files are kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/common/host_files.h"
#include "host/common/script_marks.h"
#include "host/common/settings_file.h"
#include "host_test_support.h"

namespace {

const char kBom[] = "\xEF\xBB\xBF";

}  // namespace

// A file a user wrote by hand: a byte-order mark, headings in another case, comments, a line
// the player does not understand. It is read whole, and a change keeps every byte of it.
TEST(ScriptMarks, AHandWrittenFileIsReadWholeAndKeptOnChange) {
  TemporaryFolder folder;
  std::string path = folder.File("marks.txt");
  const std::string text = std::string(kBom) +
                           "[bans]\nColor/acid.rcs\nMoves/spiral.rms\n# note: mine\n"
                           "  [FAVOURITES]  \nWaveForm/dots.rws\nsome words\n";
  WriteFile(path, text);
  ScriptMarks marks;
  std::string message;
  ASSERT_TRUE(LoadScriptMarks(path, &marks, &message));
  EXPECT_EQ(marks.bans, (std::vector<std::string>{"Color/acid.rcs", "Moves/spiral.rms"}));
  EXPECT_EQ(marks.favourites, std::vector<std::string>{"WaveForm/dots.rws"});
  EXPECT_NE(message.find("lines not understood (kept as they are): 7"), std::string::npos)
      << message;

  std::string error;
  ASSERT_TRUE(ChangeScriptMark(path, MarkList::kBans, "Particle/rain.rps", true, &marks, &error))
      << error;
  EXPECT_EQ(ReadFile(path), std::string(kBom) +
                                "[bans]\nColor/acid.rcs\nMoves/spiral.rms\nParticle/rain.rps\n"
                                "# note: mine\n  [FAVOURITES]  \nWaveForm/dots.rws\nsome words\n");
  ASSERT_TRUE(
      ChangeScriptMark(path, MarkList::kFavourites, "WaveForm/dots.rws", false, &marks, &error));
  EXPECT_EQ(ReadFile(path), std::string(kBom) +
                                "[bans]\nColor/acid.rcs\nMoves/spiral.rms\nParticle/rain.rps\n"
                                "# note: mine\n  [FAVOURITES]  \nsome words\n");
  EXPECT_TRUE(marks.favourites.empty());
  EXPECT_EQ(marks.bans.size(), 3u);
}

// The file changed on the disk after the player read it (by hand, or by a second player): the
// change is written on top of what the file holds now, and the player's lists become the file's.
TEST(ScriptMarks, AChangeMergesWithWhatTheFileHoldsNow) {
  TemporaryFolder folder;
  std::string path = folder.File("marks.txt");
  WriteFile(path, "[Favourites]\nColor/acid.rcs\n[Bans]\n");
  ScriptMarks marks;
  std::string message, error;
  ASSERT_TRUE(LoadScriptMarks(path, &marks, &message));
  WriteFile(path, "[Favourites]\nColor/acid.rcs\nMoves/spiral.rms\n[Bans]\nColor/candy.rcs\n");
  ASSERT_TRUE(ChangeScriptMark(path, MarkList::kBans, "WaveForm/dots.rws", true, &marks, &error));
  EXPECT_EQ(ReadFile(path),
            "[Favourites]\nColor/acid.rcs\nMoves/spiral.rms\n[Bans]\nColor/candy.rcs\n"
            "WaveForm/dots.rws\n");
  EXPECT_EQ(marks.favourites, (std::vector<std::string>{"Color/acid.rcs", "Moves/spiral.rms"}));
  EXPECT_EQ(marks.bans, (std::vector<std::string>{"Color/candy.rcs", "WaveForm/dots.rws"}));
  // A mark the file holds already is not written twice; a missing file starts with its heading.
  ASSERT_TRUE(ChangeScriptMark(path, MarkList::kBans, "Color/candy.rcs", true, &marks, &error));
  EXPECT_EQ(marks.bans.size(), 2u);
  std::string fresh = folder.File("fresh.txt");
  ScriptMarks none;
  ASSERT_TRUE(ChangeScriptMark(fresh, MarkList::kFavourites, "Moves/a.rms", true, &none, &error));
  ASSERT_TRUE(LoadScriptMarks(fresh, &none, &message));
  EXPECT_EQ(none.favourites, std::vector<std::string>{"Moves/a.rms"});
}

// A damaged file goes aside under a name no earlier damaged file holds; one that cannot be
// replaced (a folder) is a failure, with the change kept in the lists for the run.
TEST(ScriptMarks, DamagedFilesAreKeptAndFailedWritesSaySo) {
  TemporaryFolder folder;
  std::string path = folder.File("marks.txt");
  const std::string first("[Bans]\n\0first", 13), second("\0second", 7);
  WriteFile(path, first);
  EXPECT_EQ(MoveDamagedMarks(path), path + ".damaged");
  WriteFile(path, second);
  ScriptMarks marks;
  std::string error;
  ASSERT_TRUE(ChangeScriptMark(path, MarkList::kBans, "Color/acid.rcs", true, &marks, &error));
  EXPECT_EQ(ReadFile(path + ".damaged"), first);
  EXPECT_EQ(ReadFile(path + ".damaged.2"), second);
  EXPECT_NE(ReadFile(path).find("[Bans]\nColor/acid.rcs\n"), std::string::npos);

  std::string blocked = folder.File("blocked.txt");
  mkdir(blocked.c_str(), 0700);
  ScriptMarks held;
  EXPECT_FALSE(ChangeScriptMark(blocked, MarkList::kBans, "Color/acid.rcs", true, &held, &error));
  EXPECT_NE(error.find("cannot write marks file " + blocked), std::string::npos) << error;
  EXPECT_EQ(held.bans, std::vector<std::string>{"Color/acid.rcs"});
  EXPECT_TRUE(IsFolder(blocked));
}

// A file written on Windows (CR LF) gets its added lines, a new heading too, with the same ends;
// a script whose name holds a line break is not written at all (it would become two lines, the
// second a line the player does not understand), and the failure says why.
TEST(ScriptMarks, LinesAddedKeepTheFilesLineEndsAndNoNameSplitsALine) {
  TemporaryFolder folder;
  std::string path = folder.File("marks.txt");
  WriteFile(path, "# mine\r\n[Bans]\r\nColor/acid.rcs\r\n");
  ScriptMarks marks;
  std::string message, error;
  ASSERT_TRUE(LoadScriptMarks(path, &marks, &message));
  ASSERT_TRUE(ChangeScriptMark(path, MarkList::kBans, "Moves/spiral.rms", true, &marks, &error));
  ASSERT_TRUE(
      ChangeScriptMark(path, MarkList::kFavourites, "WaveForm/dots.rws", true, &marks, &error));
  EXPECT_EQ(ReadFile(path),
            "# mine\r\n[Bans]\r\nColor/acid.rcs\r\nMoves/spiral.rms\r\n[Favourites]\r\n"
            "WaveForm/dots.rws\r\n");

  const std::string before = ReadFile(path);
  for (const char* name : {"Moves/two\nlines.rms", "Moves/cr\r.rms"}) {
    EXPECT_FALSE(ChangeScriptMark(path, MarkList::kBans, name, true, &marks, &error)) << name;
    EXPECT_NE(error.find("its name holds a line break"), std::string::npos) << error;
    EXPECT_TRUE(HasMark(marks.bans, name)) << "the ban still holds for the run";
  }
  EXPECT_EQ(ReadFile(path), before);
}

// A mark line that can name no script (a trailing comment, another kind's extension, no name) is
// told of as not understood, and kept; the extension's case does not matter, as in the library.
TEST(ScriptMarks, LinesThatNameNoScriptAreToldOf) {
  TemporaryFolder folder;
  std::string path = folder.File("marks.txt");
  WriteFile(path, "[Bans]\nColor/acid.rcs  # old\nColor/dots.rws\nColor/.rcs\nMoves/BIG.RMS\n");
  ScriptMarks marks;
  std::string message;
  ASSERT_TRUE(LoadScriptMarks(path, &marks, &message));
  EXPECT_EQ(marks.bans, std::vector<std::string>{"Moves/BIG.RMS"});
  EXPECT_NE(message.find("lines not understood (kept as they are): 2, 3, 4"), std::string::npos)
      << message;
}
