// Where the tools find their scripts: the choice between --scripts, the current folder, the shipped
// library and the user's scripts; the joined library; --debug and --version as the user sees them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "host/common/host_files.h"
#include "host/common/script_folders.h"
#include "host/common/settings_file.h"
#include "host_test_support.h"

namespace {

// Creates a file below the temporary folder together with its missing parents, so a test can lay
// out a tree by naming its files. For "given/Moves/a.rms" it makes "given", then "given/Moves",
// then writes the file.
void MakeFile(const TemporaryFolder& folder, const std::string& name,
              const std::string& text = "") {
  std::string path = folder.File(name);
  // The search starts past the temporary folder's own path, so just the folders below it are made.
  // The result of mkdir is ignored because a parent often exists from an earlier call.
  for (size_t at = folder.path.size() + 1; (at = path.find('/', at)) != std::string::npos; ++at)
    mkdir(path.substr(0, at).c_str(), 0755);
  WriteFile(path, text);
}

// Gives the stored target of a symbolic link, or an empty string when the path is missing or is an
// ordinary file. A copied script would therefore fail a comparison with its source path.
std::string LinkTarget(const std::string& path) {
  char buffer[PATH_MAX];
  ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
  // readlink adds no terminating zero, so the string is built from the returned length.
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Sets an environment variable for one scope and puts the old value back.
struct ScopedEnv {
  // A null value removes the variable for the scope. The name is kept as a pointer and must
  // outlive the object, which string literals do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // The old text is copied before the variable changes, since the pointer from getenv may not
    // stay valid after setenv.
    if (had_) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Runs on an early return from a failed ASSERT too, so later tests in the same process don't
  // inherit the changed environment. A variable that was unset becomes unset again, not empty.
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  const char* name_;
  bool had_;
  std::string old_;
};

}  // namespace

TEST(ScriptFolders, TheChoiceFollowsTheRuleInItsOrder) {
  TemporaryFolder f;
  MakeFile(f, "given/Moves/a.rms");
  MakeFile(f, "here/Color/c.rcs");
  mkdir(f.File("empty").c_str(), 0755);
  MakeFile(f, "shipped/Moves/a.rms");
  MakeFile(f, "user/WaveForm/w.rws");
  mkdir(f.File("user-without/").c_str(), 0755);
  MakeFile(f, "user-without/Moves/readme.txt");  // not a script: the user has none
  mkdir(f.File("work").c_str(), 0755);
  // The rows go down the order of preference: each of the first three sources wins while the later
  // ones are still on offer. An origin of "shipped library" comes with the joined folder when the
  // user has scripts, and with the shipped folder itself when there is nothing to join. With no
  // scripts anywhere the call still succeeds, with origin "none" and the current folder.
  struct Case {
    std::string given, current, shipped, user;
    std::string origin, folder;
  } cases[] = {
      {f.File("given"), f.File("here"), f.File("shipped"), f.File("user"), "--scripts",
       f.File("given")},
      {"", f.File("here"), f.File("shipped"), f.File("user"), "current folder", f.File("here")},
      {"", f.File("empty"), f.File("shipped"), f.File("user"), "shipped library",
       f.File("work/scripts")},
      {"", f.File("empty"), f.File("shipped"), f.File("user-without"), "shipped library",
       f.File("shipped")},
      {"", f.File("empty"), f.File("shipped"), "", "shipped library", f.File("shipped")},
      {"", f.File("empty"), "", f.File("user"), "user scripts", f.File("user")},
      {"", f.File("empty"), "", f.File("user-without"), "none", f.File("empty")},
  };
  for (const Case& c : cases) {
    // The third row leaves a joined folder in "work", and removing it gives each row the same
    // start.
    RemoveTree(f.File("work/scripts"));
    ScriptChoice choice;
    std::string error;
    ASSERT_TRUE(
        ChooseScripts(c.given, c.current, c.shipped, c.user, f.File("work"), &choice, &error))
        << error;
    EXPECT_EQ(choice.origin, c.origin) << c.current << " " << c.user;
    EXPECT_EQ(choice.folder, c.folder) << c.current << " " << c.user;
  }
}

// Per kind: every shipped script and every user script; a user's file of the same name wins; what
// is not a script file of the kind is left out.
TEST(ScriptFolders, UserScriptsJoinTheShippedOnesAndReplaceEqualNames) {
  TemporaryFolder f;
  MakeFile(f, "shipped/Moves/a.rms");
  MakeFile(f, "shipped/Moves/b.rms");
  MakeFile(f, "shipped/Color/c.rcs");
  MakeFile(f, "user/Moves/b.rms");
  MakeFile(f, "user/Moves/D.RMS");
  MakeFile(f, "user/Moves/B.rms");  // another name: case counts
  MakeFile(f, "user/Moves/notes.txt");
  // A folder whose name ends like a script: it must be neither linked nor searched.
  MakeFile(f, "user/Moves/old.rms/inner.rms");
  MakeFile(f, "user/Particle/p.rps");
  MakeFile(f, "user/Color/wrong-kind.rms");
  // The current folder holds no scripts of its own, so the choice passes on to the shipped
  // library.
  mkdir(f.File("work").c_str(), 0755);
  ScriptChoice choice;
  std::string error;
  ASSERT_TRUE(ChooseScripts("", f.File("work"), f.File("shipped"), f.File("user"), f.File("work"),
                            &choice, &error))
      << error;
  std::string joined = f.File("work/scripts");
  EXPECT_EQ(choice.folder, joined);
  EXPECT_EQ(FolderEntries(joined),
            (std::vector<std::string>{"Color", "Moves", "Particle", "WaveForm"}));
  // The names are expected in byte order, capitals first. Having both B.rms and b.rms needs a file
  // system that tells case apart.
  EXPECT_EQ(FolderEntries(joined + "/Moves"),
            (std::vector<std::string>{"B.rms", "D.RMS", "a.rms", "b.rms"}));
  // The links show which side won: a.rms exists just in the shipped folder, while b.rms exists in
  // both and must lead to the user's file.
  EXPECT_EQ(LinkTarget(joined + "/Moves/a.rms"), f.File("shipped/Moves/a.rms"));
  EXPECT_EQ(LinkTarget(joined + "/Moves/b.rms"), f.File("user/Moves/b.rms"));
  EXPECT_EQ(FolderEntries(joined + "/Color"), (std::vector<std::string>{"c.rcs"}));
  EXPECT_EQ(FolderEntries(joined + "/Particle"), (std::vector<std::string>{"p.rps"}));
  // A kind without scripts still gets its folder, left empty.
  EXPECT_EQ(FolderEntries(joined + "/WaveForm"), (std::vector<std::string>{}));
  // The four are b.rms, D.RMS and B.rms in Moves and p.rps in Particle. Of these, b.rms alone has
  // a shipped namesake, hence one replaced.
  EXPECT_EQ(choice.userScripts, 4);
  EXPECT_EQ(choice.replaced, 1);
  std::vector<std::string> lines = DescribeScriptChoice(choice);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "scripts: shipped library " + f.File("shipped"));
  EXPECT_EQ(lines[1],
            "scripts: user scripts " + f.File("user") + " (scripts: 4, replacing shipped ones: 1)");
  EXPECT_EQ(lines[2], "scripts: joined in " + joined);
  // Without a temporary folder there is nowhere to join them: an error, not a folder at the root.
  EXPECT_FALSE(
      ChooseScripts("", f.File("work"), f.File("shipped"), f.File("user"), "", &choice, &error));
  EXPECT_NE(error, "");
}

TEST(ScriptFolders, ShippedLibraryIsBesideTheProgramElseTheCheckout) {
  TemporaryFolder f;
  MakeFile(f, "prefix/bin/ravlo-render");
  MakeFile(f, "prefix/share/ravlo/Particle/p.rps");
  MakeFile(f, "bare/bin/ravlo-render");
  MakeFile(f, "checkout/Moves/a.rms");
  // The relative path is taken from the program's folder, and the result comes back without the
  // "..". The checkout has scripts as well, so this also shows that the folder beside the program
  // goes first.
  EXPECT_EQ(
      FindShippedScripts(f.File("prefix/bin/ravlo-render"), "../share/ravlo", f.File("checkout")),
      f.File("prefix/share/ravlo"));
  EXPECT_EQ(
      FindShippedScripts(f.File("bare/bin/ravlo-render"), "../share/ravlo", f.File("checkout")),
      f.File("checkout"));
  EXPECT_EQ(FindShippedScripts(f.File("bare/bin/ravlo-render"), "../share/ravlo", ""), "");
  // The fallback folder exists here but has no scripts in it, so it counts as no library.
  EXPECT_EQ(FindShippedScripts(f.File("bare/bin/ravlo-render"), "../share/ravlo", f.File("bare")),
            "");
}

TEST(ScriptFolders, UserFolderFollowsXdgDataHomeThenHome) {
  ScopedEnv data("XDG_DATA_HOME", "/data/home");
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(UserScriptsFolder(), "/data/home/ravlo");
  // The direct changes from here on are undone by the two ScopedEnv objects at the end of the
  // test.
  setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(UserScriptsFolder(), "/home/someone/.local/share/ravlo");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(UserScriptsFolder(), "/home/someone/.local/share/ravlo");
  unsetenv("HOME");
  EXPECT_EQ(UserScriptsFolder(), "");
}

// From a folder without scripts, ravlo-render takes the checkout's library and the user's scripts,
// says so under --debug, and the module really compiles the user's file: its compile error shows.
TEST(ScriptFolders, RenderReportsAndUsesTheJoinedLibrary) {
  TemporaryFolder f;
  mkdir(f.File("here").c_str(), 0755);
  // The closing parenthesis of declare is left out on purpose, to cause the compile error looked
  // for below. The count of one replaced script relies on the checkout having a Moves/zoom.rms.
  MakeFile(f, "data/ravlo/Moves/zoom.rms", "(declare move (set $srcX 1)\n");
  std::vector<std::string> args = {"--size", "32x24",   "--frames",       "2",
                                   "--hash", "--debug", "--debug-scripts"};
  ProgramResult r = RunRender(f, args, f.File("here"), {{"XDG_DATA_HOME", f.File("data")}});
  // A script that fails to compile doesn't fail the run: the status stays 0 and both frames are
  // still hashed, one line each.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 2u);
  EXPECT_NE(r.err.find("ravlo-render: scripts: shipped library " RAVLO_SOURCE_DIR "\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ravlo-render: scripts: user scripts " + f.File("data/ravlo") +
                       " (scripts: 1, replacing shipped ones: 1)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ravlo-render: settings: " + f.File("config/ravlo/ravlo.ini")),
            std::string::npos)
      << r.err;
  size_t compile = r.err.find("Rembic Compile Error");
  ASSERT_NE(compile, std::string::npos) << r.err;
  // The search begins at the error heading, so an earlier mention of the file can't satisfy it.
  EXPECT_NE(r.err.find("zoom.rms", compile), std::string::npos) << r.err;
  // The joined folder lived in the run's temporary folder and went with it.
  size_t joined = r.err.find("scripts: joined in ");
  ASSERT_NE(joined, std::string::npos);
  // 19 is the length of "scripts: joined in ", so the cut runs from the start of the path to the
  // end of that line.
  std::string folder = r.err.substr(joined + 19, r.err.find('\n', joined) - joined - 19);
  EXPECT_FALSE(FileExists(folder)) << folder;
}

// ravlo-play makes the same choice and says so the same way.
TEST(ScriptFolders, PlayReportsTheJoinedLibrary) {
  if (std::string(RAVLO_PLAY_PATH).empty()) GTEST_SKIP() << "ravlo-play is not built";
  TemporaryFolder f;
  mkdir(f.File("here").c_str(), 0755);
  // The name has no shipped counterpart, so the report must say that none was replaced.
  MakeFile(f, "data/ravlo/Particle/mine.rps", "(declare init (set $numParticles 3))\n");
  // SDL's dummy drivers let the player run on a machine without a display or sound device.
  ProgramResult r = RunProgram({RAVLO_PLAY_PATH, "--debug", "--seconds", "0.2", "--size", "64x48"},
                               f.File("here"),
                               {{"SDL_VIDEODRIVER", "dummy"},
                                {"SDL_AUDIODRIVER", "dummy"},
                                {"XDG_CONFIG_HOME", f.path},
                                {"XDG_DATA_HOME", f.File("data")}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("ravlo-play: scripts: shipped library " RAVLO_SOURCE_DIR "\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ravlo-play: scripts: user scripts " + f.File("data/ravlo") +
                       " (scripts: 1, replacing shipped ones: 0)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ravlo-play: settings: " + f.File("ravlo/ravlo.ini")), std::string::npos)
      << r.err;
}

TEST(ScriptFolders, EveryToolPrintsTheProjectVersion) {
  for (const std::string& tool : {std::string(RAVLO_RENDER_PATH), std::string(RAVLO_PLAY_PATH),
                                  std::string(RAVLO_BINARY_DIR) + "/host/rembic/rembic"}) {
    // The player's path is empty when it isn't built, and the other tools are still checked.
    if (tool.empty()) continue;
    ProgramResult r = RunProgram({tool, "--version"});
    EXPECT_EQ(r.status, 0) << tool;
    // The expected name is the last part of the path, so ".../host/rembic/rembic" must print
    // "rembic" and the version. The comparison covers the whole output, so an extra line would
    // fail it.
    std::string name = tool.substr(tool.find_last_of('/') + 1);
    EXPECT_EQ(r.out, name + " " RAVLO_VERSION "\n") << tool;
    // Both texts help2man reads for the manual pages go to standard output.
    ProgramResult help = RunProgram({tool, "--help"});
    EXPECT_EQ(help.status, 0) << tool;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << tool;
  }
}

namespace {

// A folder given to --scripts whose kind folders are written in another case is read as holding no
// scripts at all; the warning names the folders the module reads. A folder that holds one right
// name, or none of the four in any case, gets no warning.
TEST(ScriptFolders, WarnsAboutKindFoldersInAnotherCase) {
  struct Case {
    std::vector<std::string> files;
    std::string held;  // "" when there is no warning
  };
  const Case cases[] = {
      {{"moves/a.rms"}, " moves/"},
      {{"MOVES/a.rms", "color/b.rcs"}, "MOVES/"},
      {{"Moves/a.rms", "color/b.rcs"}, ""},
      {{"scripts/a.rms"}, ""},
  };
  for (const Case& c : cases) {
    TemporaryFolder folder;
    for (const std::string& file : c.files) MakeFile(folder, file, "(declare move 1)\n");
    const std::string warning = MiscasedScriptFolders(folder.path);
    if (c.held.empty()) {
      EXPECT_EQ(warning, "") << c.files[0];
      continue;
    }
    EXPECT_NE(warning.find(c.held), std::string::npos) << warning;
    EXPECT_NE(warning.find("Moves, Color, WaveForm and Particle"), std::string::npos) << warning;
  }
}

}  // namespace
