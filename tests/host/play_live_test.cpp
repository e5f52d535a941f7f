// ravlo-play's live controls, through scripted key events and its log: next and previous of
// each kind, locks, bans and favourites with their file, the random cut, and the script watch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "host/common/host_files.h"
#include "host/common/printable_text.h"
#include "host/common/settings_file.h"
#include "play_support.h"

namespace {

// A scripts folder holding a copy of a few scripts of each kind of the shipped library.
std::string SmallLibrary(const TemporaryFolder& folder, size_t perKind) {
  std::string root = folder.File("lib");
  for (const char* kind : {"Moves", "Color", "WaveForm", "Particle"}) {
    std::string to = root + "/" + kind;
    std::string error;
    MakeFolders(to, &error);
    std::vector<std::string> names = FolderEntries(std::string(RAVLO_SOURCE_DIR) + "/" + kind);
    for (size_t i = 0; i < names.size() && i < perKind; ++i)
      WriteFile(to + "/" + names[i],
                ReadFile(std::string(RAVLO_SOURCE_DIR) + "/" + kind + "/" + names[i]));
  }
  return root;
}

bool AllEqual(const std::vector<std::string>& values, const std::string& value) {
  return std::all_of(values.begin(), values.end(),
                     [&](const std::string& v) { return v == value; });
}

size_t Distinct(std::vector<std::string> values) {
  std::sort(values.begin(), values.end());
  return static_cast<size_t>(std::unique(values.begin(), values.end()) - values.begin());
}

}  // namespace

// Each kind's key moves it on at once, and with Shift back to the script it had before. Particles
// start only on request here (chance 0), so the log shows nothing but the keys' doing.
TEST_F(PlayerTest, KeysSwitchEachKindOnAndBack) {
  struct Case {
    const char* kind;
    const char* next;
    const char* back;
  };
  const Case cases[] = {{"move", "2.2:key=m", "3.6:key=M"},
                        {"color", "2.3:key=c", "3.7:key=C"},
                        {"waveform", "2.4:key=w", "3.8:key=W"},
                        {"particle", "2.5:key=p", nullptr}};
  std::string settings = folder_.File("quiet.ini");
  WriteFile(settings, "[ravlo]\nParticle Chance per Frame (0-100)=0\n");
  std::string events;
  for (const Case& c : cases)
    events +=
        std::string(events.empty() ? "" : ",") + c.next + (c.back ? std::string(",") + c.back : "");
  ProgramResult r =
      Play({"--size", "160x120", "--seconds", "6", "--settings", settings, "--events", events});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const Case& c : cases) {
    std::string marker = std::string("action: next ") + c.kind;
    std::string before = ScriptsOfKindBefore(r, c.kind, marker);
    std::vector<std::string> after = ScriptsOfKindAfter(r, c.kind, marker);
    auto changed =
        std::find_if(after.begin(), after.end(), [&](const std::string& v) { return v != before; });
    ASSERT_NE(changed, after.end()) << c.kind << "\n" << r.out;
    EXPECT_NE(*changed, "-") << c.kind << "\n" << r.out;
    // The message names the script the kind goes to.
    EXPECT_NE(r.out.find("\n" + marker + ": " + *changed + "\n"), std::string::npos)
        << c.kind << "\n"
        << r.out;
    if (c.back != nullptr) {
      EXPECT_EQ(ScriptsOfKind(r, c.kind).back(), before) << c.kind << "\n" << r.out;
    }
  }
}

// A locked kind keeps its script through many of its hold times while the others move on.
TEST_F(PlayerTest, LockedKindStaysThroughItsHoldTimes) {
  ProgramResult r = Play({"--size", "160x120", "--seconds", "7", "--settings", FastSettings(),
                          "--events", "2.0:key=l,2.1:key=c"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> colors = ScriptsOfKindAfter(r, "color", "action: locked color");
  ASSERT_FALSE(colors.empty()) << r.out;
  EXPECT_TRUE(AllEqual(colors, colors.front())) << r.out;
  EXPECT_GE(Distinct(ScriptsOfKindAfter(r, "waveform", "action: locked color")), 2u) << r.out;
}

// A banned script is never picked again, in this run or the next, and the ban is in the file.
TEST_F(PlayerTest, BannedScriptNeverComesBack) {
  std::string library = SmallLibrary(folder_, 3);
  std::string settings = FastSettings();
  ProgramResult r = Play({"--scripts", library, "--size", "160x120", "--seconds", "9", "--settings",
                          settings, "--events", "2.0:key=b,2.1:key=c"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string banned = ScriptsOfKindBefore(r, "color", "action: banned");
  ASSERT_NE(banned, "-");
  ASSERT_NE(r.out.find("\naction: banned " + banned + "; next color: Color/"), std::string::npos)
      << r.out;
  std::vector<std::string> later = ScriptsOfKindAfter(r, "color", "action: banned");
  ASSERT_FALSE(later.empty()) << r.out;  // the ban moved the kind on at once
  EXPECT_EQ(std::count(later.begin(), later.end(), banned), 0) << r.out;
  EXPECT_NE(ReadFile(folder_.File("marks.txt")).find("[Bans]\n" + banned + "\n"),
            std::string::npos);
  ProgramResult again =
      Play({"--scripts", library, "--size", "160x120", "--seconds", "5", "--settings", settings});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(HasLine(again, "marks: 0 favourites, 1 bans, 1 scripts left out")) << again.out;
  std::vector<std::string> colors = ScriptsOfKind(again, "color");
  EXPECT_EQ(std::count(colors.begin(), colors.end(), banned), 0) << again.out;
}

// S marks a favourite in the file; --favourites-only then plays it alone in its kind.
TEST_F(PlayerTest, FavouritesRoundTripAndFavouritesOnly) {
  std::string library = SmallLibrary(folder_, 3);
  std::string settings = FastSettings();
  ProgramResult r = Play({"--scripts", library, "--size", "160x120", "--seconds", "3", "--settings",
                          settings, "--events", "2.0:key=s,2.1:key=w"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string favourite = ScriptsOfKindBefore(r, "waveform", "action: favourite");
  ASSERT_TRUE(HasLine(r, "action: favourite: " + favourite)) << r.out;
  EXPECT_NE(ReadFile(folder_.File("marks.txt")).find("[Favourites]\n" + favourite + "\n"),
            std::string::npos);
  ProgramResult only = Play({"--scripts", library, "--size", "160x120", "--seconds", "5",
                             "--settings", settings, "--favourites-only"});
  ASSERT_EQ(only.status, 0) << only.err;
  std::vector<std::string> waves = ScriptsOfKind(only, "waveform");
  waves.erase(std::remove(waves.begin(), waves.end(), "-"), waves.end());
  ASSERT_FALSE(waves.empty());
  EXPECT_TRUE(AllEqual(waves, favourite)) << only.out;
  // Only the other two waveforms are left out: the kinds without a favourite play all.
  EXPECT_TRUE(HasLine(only, "marks: 1 favourites, 0 bans, 2 scripts left out")) << only.out;
}

// A damaged marks file is a message and empty lists, and is kept aside rather than overwritten;
// lines that are not understood are left out one by one.
TEST_F(PlayerTest, DamagedMarksFilesAreMessagesNotCrashes) {
  struct Case {
    const char* name;
    std::string contents;
    const char* message;
    const char* marks;
    bool movedAside;
  };
  const Case cases[] = {
      {"binary", std::string("[Bans]\nColor/a\0\x01.rcs\n", 20), "is damaged",
       "marks: 0 favourites, 0 bans", true},
      {"garbage lines", "Moves/before-any-heading.rms\n[Bans]\nColor/x.rcs\nnot a script\n[Odd]\n",
       "lines not understood (kept as they are): 1, 4, 5", "marks: 0 favourites, 1 bans", false},
      {"a folder", "", "is not a small text file", "marks: 0 favourites, 0 bans", false}};
  for (const Case& c : cases) {
    std::string marks = folder_.File("marks.txt");
    RemoveTree(marks);
    RemoveTree(marks + ".damaged");
    if (std::string(c.name) == "a folder")
      mkdir(marks.c_str(), 0700);
    else
      WriteFile(marks, c.contents);
    ProgramResult r = Play({"--size", "160x120", "--seconds", "1", "--settings", FastSettings()});
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << r.err;
    EXPECT_NE(r.out.find(c.marks), std::string::npos) << c.name << r.out;
    EXPECT_EQ(FileExists(folder_.File("marks.txt.damaged")), c.movedAside) << c.name;
  }
}

// The marks file is the user's too: a hand-written one (a byte-order mark, a heading in another
// case, a comment) is read whole, and what the user adds while the player runs stays when the
// player bans a script of its own; a ban that cannot be written says so in the window.
TEST_F(PlayerTest, MarksChangesKeepEverythingTheFileHolds) {
  std::string library = SmallLibrary(folder_, 4);
  std::vector<std::string> moves = FolderEntries(library + "/Moves");
  std::string marks = folder_.File("marks.txt");
  const std::string start = "\xEF\xBB\xBF[bans]\nMoves/" + moves[0] + "\nMoves/" + moves[1] +
                            "\n# note: these two flicker\n";
  const std::string byHand = start + "[Favourites]\nWaveForm/mine.rws\n[Bans]\nParticle/x.rps\n";
  WriteFile(marks, start);
  auto handEdit = [&](const std::string& line, RunningPlayer*) {
    if (line.rfind("marks: ", 0) == 0) WriteFile(marks, byHand);
  };
  const std::vector<std::string> args = {
      "--scripts",           library,      "--size",      "160x120", "--seconds", "4", "--events",
      "3.0:key=b,3.1:key=c", "--settings", FastSettings()};
  ProgramResult r = Play(args, {}, handEdit);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HasLine(r, "marks: 0 favourites, 2 bans, 2 scripts left out")) << r.out << r.err;
  EXPECT_EQ(r.err.find("not understood"), std::string::npos) << r.err;
  std::string banned = ScriptsOfKindBefore(r, "color", "action: banned");
  ASSERT_NE(r.out.find("\naction: banned " + banned + "; next color: "), std::string::npos)
      << r.out;
  std::string text = ReadFile(marks);
  EXPECT_EQ(text, "\xEF\xBB\xBF[bans]\nMoves/" + moves[0] + "\nMoves/" + moves[1] + "\n" + banned +
                      "\n# note: these two flicker\n[Favourites]\nWaveForm/mine.rws\n[Bans]\n"
                      "Particle/x.rps\n")
      << text;

  RemoveTree(marks);
  mkdir(marks.c_str(), 0700);  // a marks file that cannot be written
  ProgramResult failed = Play(args);
  ASSERT_EQ(failed.status, 0) << failed.err;
  std::string refused = ScriptsOfKindBefore(failed, "color", "action: banned");
  EXPECT_NE(failed.out.find("\naction: banned " + refused +
                            ", for this run only: cannot write marks file " + marks +
                            ": it is not a file the marks can be kept in; next color: "),
            std::string::npos)
      << failed.out;
}

// The particle field names the script the particle schedule started last of those running: it
// changes only when a script starts or the one it named ends, not with the slots' phases.
TEST_F(PlayerTest, TheParticleFieldChangesOnlyWithTheSchedule) {
  std::string library = SmallLibrary(folder_, 3);
  std::string settings = FastSettings();
  WriteFile(settings, ReadFile(settings) + "Particle Chance per Frame (0-100)=100\n");
  ProgramResult r =
      Play({"--scripts", library, "--size", "160x120", "--seconds", "8", "--settings", settings});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> shown = ScriptsOfKind(r, "particle"),
                           running = ScriptsOfKind(r, "particles");
  ASSERT_EQ(shown.size(), running.size());
  int changes = 0;
  for (size_t i = 1; i < shown.size(); ++i) {
    if (shown[i] == shown[i - 1] || shown[i] == "-") continue;
    ++changes;
    bool started = ("," + running[i - 1] + ",").find("," + shown[i] + ",") == std::string::npos;
    bool ended = ("," + running[i] + ",").find("," + shown[i - 1] + ",") == std::string::npos;
    EXPECT_TRUE(started || ended) << "line " << i << ": " << shown[i - 1] << " -> " << shown[i]
                                  << " while running " << running[i - 1] << "\n"
                                  << r.out;
  }
  EXPECT_GE(changes, 2) << r.out;
}

// The watch: a broken save shows its error (and keeps the running script), the fixed save runs
// at once and stays, a runtime error of the watched script is shown too, and removing the file
// is a message (removing a file that is no script is none). Each change to the file waits for
// the player to have logged what the one before did. The broken and the fixed save come from an
// editor that writes a byte-order mark first, which changes neither the error's line nor the run.
TEST_F(PlayerTest, WatchShowsErrorsAndRunsTheFixedScript) {
  std::string library = SmallLibrary(folder_, 2);
  std::string script = library + "/Color/live.rcs";
  const char* versions[] = {
      "\xEF\xBB\xBF(declare color (set $r (+ $value\n",
      "(declare color (set $r $value)\n  (set $g (/ 1 0)) (set $b 0.5))\n",
      "\xEF\xBB\xBF(declare color (set $r $value) (set $g 0) (set $b 0.5))\n"};
  // What the log must show before the next step, and the step. A "scripts:" line is another
  // kind moving on through the fast holds, so a few of them mean frames have gone by.
  int step = 0, changes = 0;
  auto follow = [&](const std::string& line, RunningPlayer* player) {
    bool moved = line.rfind("scripts: ", 0) == 0;
    if (step == 0 && moved) {
      std::ofstream(script) << versions[0];
      ++step;
    } else if (step == 1 &&
               line == "window shows the error: " + script + ":1: error: Unexpected end of file") {
      std::ofstream(script) << versions[1];
      ++step;
    } else if (step == 2 && line == "error: " + script + ":2: runtime error: Divide by Zero (/)") {
      std::ofstream(script) << versions[2];
      ++step;
    } else if (step == 3 && line.rfind("action: compiled " + script, 0) == 0) {
      ++step;
    } else if (step == 4 && moved && ++changes == 3) {
      unlink(script.c_str());
      ++step;
    } else if (step == 5 &&
               line == "action: " + script + " was removed; its last version keeps running") {
      std::ofstream(script + "~") << versions[2];  // an editor's backup, no script
      unlink((script + "~").c_str());
      ++step;
      changes = 0;
    } else if (step == 6 && moved && ++changes == 2) {
      player->Stop();
    }
  };
  ProgramResult r = Play({"--scripts", library, "--size", "320x240", "--seconds", "100000",
                          "--settings", FastSettings(), "--watch"},
                         {}, follow);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HasLine(r, "error: " + script + ":1: error: Unexpected end of file")) << r.out;
  // Read back from the window: the tinted box with light text on its first line.
  EXPECT_TRUE(HasLine(r, "window shows the error: " + script + ":1: error: Unexpected end of file"))
      << r.out;
  EXPECT_TRUE(HasLine(r, "error: " + script + ":2: runtime error: Divide by Zero (/)")) << r.out;
  EXPECT_TRUE(HasLine(r, "action: compiled " + script + " (locked; L then the kind key unlocks)"))
      << r.out;
  EXPECT_TRUE(HasLine(r, "action: " + script + " was removed; its last version keeps running"))
      << r.out;
  EXPECT_EQ(r.out.find("live.rcs~"), std::string::npos) << r.out;
  std::vector<std::string> colors = ScriptsOfKindAfter(r, "color", "action: compiled");
  ASSERT_FALSE(colors.empty()) << r.out;
  EXPECT_TRUE(AllEqual(colors, "Color/live.rcs")) << r.out;  // locked through the fast holds
  EXPECT_NE(r.err.find("ravlo-play: " + script + ":1: error: Unexpected end of file"),
            std::string::npos)
      << r.err;
}

// A FIFO in a script's place, given to --watch or moved into a watched folder, is refused at once
// with a message: the run goes on drawing and ends at --seconds (an open of the FIFO would wait
// for a writer for ever).
TEST_F(PlayerTest, APipeInAScriptsPlaceIsRefusedWithoutWaiting) {
  std::string library = SmallLibrary(folder_, 1);
  std::string given = folder_.File("p.rcs"), moved = folder_.File("q.rcs");
  ASSERT_EQ(mkfifo(given.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(moved.c_str(), 0600), 0);
  ProgramResult one = Play({"--size", "160x120", "--seconds", "2", "--watch", given});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(
      HasLine(one, "error: " + given + ":0: error: cannot open file: it is not a regular file"))
      << one.out;
  EXPECT_GE(LoggedCount(one, "frames"), 100) << one.out;
  std::string into = library + "/Color/q.rcs";
  auto moveIn = [&](const std::string& line, RunningPlayer*) {
    if (line.rfind("scripts: ", 0) == 0 && FileExists(moved)) rename(moved.c_str(), into.c_str());
  };
  ProgramResult two =
      Play({"--scripts", library, "--size", "160x120", "--seconds", "3", "--watch"}, {}, moveIn);
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_TRUE(
      HasLine(two, "error: " + into + ":0: error: cannot open file: it is not a regular file"))
      << two.out;
  EXPECT_GE(LoggedCount(two, "frames"), 150) << two.out;
}

// The watch with the shipped library joined with the user's scripts, as a user runs it: it names
// the absolute folders it watches, sees an in-place edit of a user's script (which the joined
// library only links to), and follows a user's script folder made after the start.
TEST_F(PlayerTest, WatchFollowsTheUsersFoldersAndLinkedScripts) {
  ownScripts_ = true;
  std::string user = folder_.File("data/ravlo"), error;
  ASSERT_TRUE(MakeFolders(user + "/Color", &error)) << error;
  const std::string mine = user + "/Color/mine.rcs", wave = user + "/WaveForm/mine.rws";
  WriteFile(mine, "(declare color (set $r $value) (set $g 0) (set $b 0.5))\n");
  int step = 0;
  auto follow = [&](const std::string& line, RunningPlayer* player) {
    if (step == 0 && line.rfind("scripts: ", 0) == 0) {
      std::ofstream(mine) << "(declare color (set $r 0) (set $g $value) (set $b 0.5))\n";
      ++step;
    } else if (step == 1 && line.rfind("action: compiled " + mine, 0) == 0) {
      MakeFolders(user + "/WaveForm", &error);
      WriteFile(wave,
                "(declare init (set $paths 1) (set $steps 64))\n"
                "(declare waveform (set $x0 (- (* $step 2) 1)) (set $y0 (* 0.5 $mid)))\n");
      ++step;
    } else if (step == 2 && line.rfind("action: compiled " + wave, 0) == 0) {
      player->Stop();
    }
  };
  ProgramResult r = Play({"--size", "160x120", "--seconds", "100000", "--watch"},
                         {{"XDG_DATA_HOME", folder_.File("data")}}, follow);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string watching;
  for (const std::string& line : Lines(r.out))
    if (line.rfind("watching for saved scripts in: ", 0) == 0) watching = line;
  EXPECT_NE(watching.find(" " + user + "/Color"), std::string::npos) << watching;
  EXPECT_NE(watching.find(std::string(" ") + RAVLO_SOURCE_DIR + "/Moves"), std::string::npos)
      << watching;
  EXPECT_NE(watching.find("; once they exist also in: "), std::string::npos) << watching;
  EXPECT_TRUE(HasLine(r, "action: now watching " + user + "/WaveForm")) << r.out;
  EXPECT_EQ(step, 2) << r.out;
}

// A long error (a compile error of a script deep in the user's folders) wraps within the window
// instead of running off its right edge.
TEST_F(PlayerTest, ALongErrorWrapsWithinTheWindow) {
  std::string folder = folder_.File("a-rather-long-folder-name/of-the-users-own/color-scripts"),
              error;
  ASSERT_TRUE(MakeFolders(folder, &error)) << error;
  std::string file = folder + "/broken-palette-with-a-long-name.rcs";
  WriteFile(file, "(declare color (set $r (+ $value\n");
  ProgramResult r = Play({"--size", "320x240", "--seconds", "1.5", "--watch", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HasLine(r, "window shows the error: " + file + ":1: error: Unexpected end of file"))
      << r.out;
  EXPECT_FALSE(HasLine(r, "the error is cut at the window's right edge")) << r.out;
}

// --watch FILE: the one file, outside the scripts folder here, is compiled at start and becomes
// its kind's script at once, locked.
TEST_F(PlayerTest, WatchOfOneFileRunsItAtOnce) {
  std::string file = folder_.File("mine.rws");
  WriteFile(file,
            "(declare init (set $paths 1) (set $steps 64))\n"
            "(declare waveform (set $x0 (- (* $step 2) 1)) (set $y0 (* 0.5 $mid)))\n");
  ProgramResult r =
      Play({"--size", "160x120", "--seconds", "3", "--settings", FastSettings(), "--watch", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HasLine(r, "action: compiled " + file + " (locked; L then the kind key unlocks)"))
      << r.out;
  std::vector<std::string> waves = ScriptsOfKindAfter(r, "waveform", "action: compiled");
  waves.erase(std::remove(waves.begin(), waves.end(), "-"), waves.end());
  ASSERT_FALSE(waves.empty()) << r.out;
  EXPECT_TRUE(AllEqual(waves, "WaveForm/mine.rws")) << r.out;
}

// A watched script that runs out of work frame after frame is taken out of the rotation by the
// module: the player says so, lifts the lock it had put on it and moves its kind on.
TEST_F(PlayerTest, AScriptTakenOutOfTheRotationIsNamedAndLeft) {
  std::string file = folder_.File("endless.rcs");
  WriteFile(file,
            "(declare init (set $useTime 1))\n"
            "(declare color (set $r $value) (while 1 (set $g (+ $g 1))) (set $b 0))\n");
  ProgramResult r = Play({"--size", "160x120", "--seconds", "3", "--watch", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HasLine(r, "action: taken out of the rotation (out of work): Color/endless.rcs"))
      << r.out;
  EXPECT_NE(r.err.find("ravlo-play: Color/endless.rcs was taken out of the rotation"),
            std::string::npos)
      << r.err;
  std::vector<std::string> later =
      ScriptsOfKindAfter(r, "color", "action: taken out of the rotation");
  ASSERT_FALSE(later.empty()) << r.out;
  EXPECT_EQ(std::count(later.begin(), later.end(), "Color/endless.rcs"), 0) << r.out;
}

// Script names a terminal would act on: a move named with a colour escape and palettes named
// with line breaks. The log (standard output, often a terminal) shows them as escapes like every
// other text the player prints, and a ban of a name with a line break is kept for the run but
// never written into the marks file, where it would become two lines.
TEST_F(PlayerTest, NamesATerminalWouldActOnAreEscapedAndNeverSplitTheMarksFile) {
  std::string library = folder_.File("lib");
  std::string error;
  const std::string source = std::string(RAVLO_SOURCE_DIR) + "/";
  for (const char* kind : {"Moves", "Color", "WaveForm", "Particle"})
    ASSERT_TRUE(MakeFolders(library + "/" + kind, &error)) << error;
  const std::string move = FolderEntries(source + "Moves")[0];
  const std::string color = FolderEntries(source + "Color")[0];
  WriteFile(library + "/Moves/a\x1b[31mb.rms", ReadFile(source + "Moves/" + move));
  WriteFile(library + "/Color/c\nd.rcs", ReadFile(source + "Color/" + color));
  WriteFile(library + "/Color/e\nf.rcs", ReadFile(source + "Color/" + color));
  ProgramResult r = Play({"--scripts", library, "--size", "160x120", "--seconds", "4", "--settings",
                          FastSettings(), "--events", "1.0:key=m,2.0:key=b,2.1:key=c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << PrintableText(r.out);
  EXPECT_NE(r.out.find("move=Moves/a\\x1b[31mb.rms"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\naction: banned Color/"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", for this run only: cannot keep Color/"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("its name holds a line break"), std::string::npos) << r.out;
  const std::string marks = ReadFile(folder_.File("marks.txt"));
  EXPECT_EQ(marks.find(".rcs"), std::string::npos) << marks;
}
