// ravlo-render run as a program: reruns, outputs, the clock, clicks, titles, lengths, settings,
// script notices, the gallery, and the errors a user can make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "host/common/frame_clock.h"
#include "host/common/host_files.h"
#include "host/common/image_files.h"
#include "host/common/settings_file.h"
#include "host_test_support.h"

namespace {

const std::string kScripts = RAVLO_SOURCE_DIR;
const std::vector<std::string> kSmall = {"--scripts", kScripts, "--size", "96x72"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Renders with --hash and returns the hash lines, failing the test on a bad run.
std::vector<std::string> Hashes(const TemporaryFolder& folder, const std::vector<std::string>& args,
                                const std::string& cwd = "") {
  ProgramResult r = RunRender(folder, With(args, {"--hash"}), cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  return Lines(r.out);
}

// The index of the first line where the two runs differ, or -1.
int FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return static_cast<int>(i);
  return a.size() == b.size() ? -1 : static_cast<int>(std::min(a.size(), b.size()));
}

}  // namespace

TEST(Render, RerunsGiveIdenticalHashesOnePerFrame) {
  TemporaryFolder folder;
  std::vector<std::string> first = Hashes(folder, With(kSmall, {"--frames", "30"}));
  ASSERT_EQ(first.size(), 30u);
  std::regex line("([0-9]+) [0-9a-f]{16}");
  for (size_t k = 0; k < first.size(); ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first[k], m, line)) << first[k];
    EXPECT_EQ(std::stoul(m[1]), k);
  }
  EXPECT_EQ(Hashes(folder, With(kSmall, {"--frames", "30"})), first);
  // A wider pitch changes where rows lie, not what the frame shows.
  EXPECT_EQ(Hashes(folder, With(kSmall, {"--frames", "30", "--pitch", "131"})), first);
  // The start tick seeds the random generator, so the scripts' choices change.
  EXPECT_NE(Hashes(folder, With(kSmall, {"--frames", "30", "--start-tick", "5000"})), first);
}

// A color script that prints the module's clock in milliseconds once per palette shows the ticks
// the frames render at: T + k * 1000 / fps, wrapping at 2^32, the same all through a frame.
TEST(Render, TheModuleSeesTheDocumentedClock) {
  TemporaryFolder folder;
  mkdir(folder.File("clock").c_str(), 0755);
  mkdir(folder.File("clock/Color").c_str(), 0755);
  WriteFile(folder.File("clock/Color/clock.rcs"),
            "(declare init (set $useTime 1))\n"
            "(declare color\n  (if (== $value 0) (echo (* $time 1000)))\n"
            "  (set $r $value) (set $g $value) (set $b $value))\n");
  struct Case {
    uint32_t start;
    int fps;
  };
  for (const Case& c : {Case{0, 30}, Case{4294967000u, 30}, Case{123, 24}}) {
    ProgramResult r = RunRender(
        folder, {"--scripts", folder.File("clock"), "--size", "32x24", "--frames", "12", "--fps",
                 std::to_string(c.fps), "--start-tick", std::to_string(c.start), "--hash"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint32_t> seen;
    for (const std::string& line : Lines(r.err)) {
      uint32_t tick = static_cast<uint32_t>(std::stod(line));
      if (seen.empty() || seen.back() != tick) seen.push_back(tick);
    }
    std::vector<uint32_t> expected;
    for (int k = 0; k < 12; ++k) expected.push_back(FrameTick(c.start, k, c.fps));
    EXPECT_EQ(seen, expected) << c.start;
  }
}

TEST(Render, PngFilesAndStillMatchTheHashes) {
  TemporaryFolder folder;
  ProgramResult r = RunRender(
      folder, With(kSmall, {"--frames", "5", "--hash", "--png", "frames", "--still", "last.png"}),
      folder.path);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> hashes = Lines(r.out);
  ASSERT_EQ(hashes.size(), 5u);
  EXPECT_EQ(FolderEntries(folder.File("frames")),
            (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png",
                                      "frame-000003.png", "frame-000004.png"}));
  for (int k = 0; k < 5; ++k) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    char name[40];
    std::snprintf(name, sizeof name, "frames/frame-%06d.png", k);
    ASSERT_TRUE(ReadPngFile(folder.File(name), &pixels, &w, &h)) << name;
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 72);
    char expected[40];
    std::snprintf(expected, sizeof expected, "%d %016llx", k,
                  static_cast<unsigned long long>(HashFramePixels(pixels.data(), w, h, w)));
    EXPECT_EQ(hashes[static_cast<size_t>(k)], expected);
  }
  EXPECT_EQ(ReadFile(folder.File("last.png")), ReadFile(folder.File("frames/frame-000004.png")));
  EXPECT_EQ(FolderEntries(folder.path), (std::vector<std::string>{"config", "frames", "last.png"}));
}

// A run into a folder that holds a longer earlier run's frames leaves only its own: the frame
// files it does not rewrite are removed, and nothing else in the folder is touched.
TEST(Render, PngIntoAnEarlierRunsFolderLeavesOnlyThisRunsFrames) {
  TemporaryFolder folder;
  ProgramResult r =
      RunRender(folder, With(kSmall, {"--frames", "6", "--png", "frames"}), folder.path);
  ASSERT_EQ(r.status, 0) << r.err;
  WriteFile(folder.File("frames/notes.txt"), "mine");
  WriteFile(folder.File("frames/frame-1.png"), "not of the pattern");
  WriteFile(folder.File("frames/frame-0000123.png"), "a seven-digit frame of a long run");
  r = RunRender(folder, With(kSmall, {"--frames", "3", "--png", "frames"}), folder.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FolderEntries(folder.File("frames")),
            (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png",
                                      "frame-1.png", "notes.txt"}));
  ProgramResult help = RunRender(folder, {"--help"});
  EXPECT_NE(help.out.find("earlier run that this run does not rewrite are removed"),
            std::string::npos);
}

TEST(Render, SavedAudioFramesReplayToTheSameFrames) {
  TemporaryFolder folder;
  ProgramResult saved = RunRender(
      folder,
      With(kSmall, {"--frames", "40", "--hash", "--save-audio-frames", folder.File("rec")}));
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(ReadFile(folder.File("rec")).size(), 40u * 1540);
  // The records' own count is the default length.
  EXPECT_EQ(Hashes(folder, With(kSmall, {"--audio-frames", folder.File("rec")})), Lines(saved.out));
  ProgramResult tooMany = RunRender(
      folder, With(kSmall, {"--audio-frames", folder.File("rec"), "--frames", "41", "--hash"}));
  EXPECT_NE(tooMany.status, 0);
  EXPECT_NE(tooMany.err.find("40 records"), std::string::npos) << tooMany.err;
}

TEST(Render, ClickTogglesTheNamesFromItsFrameOn) {
  TemporaryFolder folder;
  std::vector<std::string> plain = Hashes(folder, With(kSmall, {"--frames", "30"}));
  std::vector<std::string> clicked =
      Hashes(folder, With(kSmall, {"--frames", "30", "--click", "20"}));
  EXPECT_EQ(FirstDifference(plain, clicked), 20);
  // Repeats in the list count once. A second click while the names show leaves them on for one
  // more frame (21) and burns them in after it, so the runs part at frame 22.
  EXPECT_EQ(Hashes(folder, With(kSmall, {"--frames", "30", "--click", "20,20"})), clicked);
  std::vector<std::string> twice =
      Hashes(folder, With(kSmall, {"--frames", "30", "--click", "20,21"}));
  EXPECT_EQ(FirstDifference(clicked, twice), 22);
}

// The module asks for the title on its 52nd frame (frame 51 counting from 0).
TEST(Render, TitlesComeFromTheOptionsTheTagsOrTheFileName) {
  TemporaryFolder folder;
  WriteTestWav(folder.File("tagged.wav"), 2.5, 44100, "Tag Title", "Tag Artist");
  WriteTestWav(folder.File("My Song.wav"), 2.5, 44100, "", "");
  std::vector<std::string> args = With(kSmall, {"--frames", "60"});
  std::vector<std::string> demo = Hashes(folder, args);
  EXPECT_EQ(FirstDifference(demo, Hashes(folder, With(args, {"--title", "Other"}))), 51);
  EXPECT_EQ(FirstDifference(demo, Hashes(folder, With(args, {"--artist", "Other"}))), 51);
  std::vector<std::string> tagged =
      Hashes(folder, With(args, {"--audio", folder.File("tagged.wav")}));
  std::vector<std::string> untagged =
      Hashes(folder, With(args, {"--audio", folder.File("My Song.wav")}));
  EXPECT_EQ(tagged, Hashes(folder, With(args, {"--audio", folder.File("My Song.wav"), "--title",
                                               "Tag Title", "--artist", "Tag Artist"})));
  EXPECT_EQ(untagged, Hashes(folder, With(args, {"--audio", folder.File("tagged.wav"), "--title",
                                                 "My Song", "--artist", ""})));
  // Texts far longer than the module keeps are the module's to cut, not a crash.
  EXPECT_EQ(Hashes(folder, With(args, {"--title", std::string(3000, 'x')})).size(), 60u);
}

TEST(Render, LengthComesFromTheOptionsOrTheAudio) {
  TemporaryFolder folder;
  WriteTestWav(folder.File("one.wav"), 1.0, 22050, "", "");
  struct Case {
    std::vector<std::string> args;
    size_t frames;
  };
  const Case cases[] = {
      {{"--seconds", "0.5", "--fps", "20"}, 10},
      {{"--frames", "7", "--fps", "25"}, 7},
      {{"--audio", folder.File("one.wav")}, 30},
      {{"--audio", folder.File("one.wav"), "--fps", "24"}, 24},
      {{"--size", "32x24"}, 600},  // the demo: 20 seconds at 30 frames a second
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hashes(folder, With(kSmall, c.args)).size(), c.frames) << c.args[0];
}

TEST(Render, VideoWithAudioLandsInTheFolderItWasRunFrom) {
  TemporaryFolder folder;
  mkdir(folder.File("work").c_str(), 0755);
  // As ./build.sh demo runs it, from elsewhere with --scripts, here shortened; an odd size is
  // padded.
  ProgramResult r = RunRender(folder, {"--scripts", kScripts, "--frames", "12", "--size", "65x49"},
                              folder.File("work"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FolderEntries(folder.File("work")), std::vector<std::string>{"ravlo-demo.mp4"});
  std::string video = ReadFile(folder.File("work/ravlo-demo.mp4"));
  ASSERT_GT(video.size(), 1000u);
  EXPECT_EQ(video.substr(4, 4), "ftyp");
  ProgramResult probe = RunProgram({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                    "stream=codec_type,width,height", "-of", "csv=p=0",
                                    folder.File("work/ravlo-demo.mp4")});
  if (probe.status == 0) {
    EXPECT_NE(probe.out.find("video,66,50"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("audio"), std::string::npos) << probe.out;
  }
}

// Names the encoder takes: a bare ".mp4" and a name without extension are MP4 files, and the
// extension's case does not matter.
TEST(Render, VideoNamesGiveTheirContainer) {
  TemporaryFolder folder;
  struct Case {
    std::string name;
    std::string magic;
    size_t at;
  };
  const Case cases[] = {{".mp4", "ftyp", 4},
                        {"clip", "ftyp", 4},
                        {"Clip.MP4", "ftyp", 4},
                        {"clip.MKV", "\x1a\x45\xdf\xa3", 0},
                        {"ü clip.mov", "ftyp", 4}};
  for (const Case& c : cases) {
    ProgramResult r =
        RunRender(folder, With(kSmall, {"--frames", "3", "--out", c.name}), folder.path);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(ReadFile(folder.File(c.name)).substr(c.at, c.magic.size()), c.magic) << c.name;
    std::vector<std::string> expected = {c.name, "config"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(folder.path), expected) << c.name;
    unlink(folder.File(c.name).c_str());
  }
}

TEST(Render, RelativePathsAreTheUsersNotTheScriptsFolders) {
  TemporaryFolder folder;
  mkdir(folder.File("work").c_str(), 0755);
  ProgramResult r = RunRender(folder,
                              With(kSmall, {"--frames", "3", "--png", "out", "--still", "still.png",
                                            "--settings", "my.ini"}),
                              folder.File("work"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FolderEntries(folder.File("work")),
            (std::vector<std::string>{"my.ini", "out", "still.png"}));
  EXPECT_EQ(FolderEntries(folder.File("work/out")).size(), 3u);
}

TEST(Render, SettingsAreCreatedOnFirstUseCompletedAndThenLeftAlone) {
  TemporaryFolder folder;
  ASSERT_EQ(Hashes(folder, With(kSmall, {"--frames", "2"})).size(), 2u);
  std::string created = ReadFile(folder.File("config/ravlo/ravlo.ini"));
  EXPECT_NE(created.find("[ravlo]"), std::string::npos);
  EXPECT_NE(created.find("Letter Box Percentage (10-100)=100"), std::string::npos);
  // A letter box of 50 % shows in the frames. The user's line stays exactly as written, and the
  // keys the file lacked are filled in (as after a write that was killed half way, whose leftover
  // temporary copy the next write removes); then the file is left alone.
  WriteFile(folder.File("mine.ini"), "[ravlo]\nLetter Box Percentage (10-100)=50\n");
  WriteFile(folder.File(".mine.ini.Ab12Cd"), "[ravlo]\n");
  std::vector<std::string> boxed =
      Hashes(folder, With(kSmall, {"--frames", "2", "--settings", folder.File("mine.ini")}));
  EXPECT_NE(boxed, Hashes(folder, With(kSmall, {"--frames", "2"})));
  std::string completed = ReadFile(folder.File("mine.ini"));
  EXPECT_EQ(completed.rfind("[ravlo]\nLetter Box Percentage (10-100)=50\n", 0), 0u) << completed;
  EXPECT_NE(completed.find("Movemap Hold Time (1/10ths of seconds)=150"), std::string::npos)
      << completed;
  EXPECT_FALSE(FileExists(folder.File(".mine.ini.Ab12Cd")));
  EXPECT_EQ(Hashes(folder, With(kSmall, {"--frames", "2", "--settings", folder.File("mine.ini")})),
            boxed);
  EXPECT_EQ(ReadFile(folder.File("mine.ini")), completed);
}

// Settings on the command line render as the same settings in the file would, and leave the
// user's file as it was (completed, as any run completes it).
TEST(Render, SettingsFromTheCommandLineActForOneRun) {
  TemporaryFolder folder;
  const std::vector<std::string> args = With(kSmall, {"--frames", "60"});
  WriteFile(folder.File("off.ini"), "[ravlo]\nShow Titles (True-False)=False\n");
  const std::vector<std::string> fileOff =
      Hashes(folder, With(args, {"--settings", folder.File("off.ini")}));
  const std::vector<std::string> shown = Hashes(folder, args);
  EXPECT_EQ(FirstDifference(shown, fileOff), 51);  // the title shows from frame 51 on
  const std::string mine = folder.File("mine.ini");
  WriteFile(mine, "[ravlo]\nLetter Box Percentage (10-100)=100\n");
  for (const std::vector<std::string>& spelling :
       {std::vector<std::string>{"--no-titles"},
        {"--set", "Show Titles (True-False)=False"},
        {"--set", "show titles = off"},
        {"--set", "Show Titles=True", "--set", "Show Titles (True-False)=0"}}) {
    EXPECT_EQ(Hashes(folder, With(With(args, spelling), {"--settings", mine})), fileOff)
        << spelling.back();
  }
  const std::string completed = ReadFile(mine);
  EXPECT_NE(completed.find("Show Titles (True-False)=True"), std::string::npos) << completed;
  WriteFile(folder.File("none.ini"), "[ravlo]\nParticle Chance per Frame (0-100)=0\n");
  EXPECT_EQ(Hashes(folder, With(args, {"--particle-chance", "0"})),
            Hashes(folder, With(args, {"--settings", folder.File("none.ini")})));
}

// Kind folders written in another case hold no scripts for the module; the run says so and goes on
// with the built-in scripts.
TEST(Render, KindFoldersInAnotherCaseAreNamed) {
  TemporaryFolder folder;
  std::string error;
  ASSERT_TRUE(MakeFolders(folder.File("mine/moves"), &error)) << error;
  WriteFile(folder.File("mine/moves/zoom.rms"), "(declare move (set $srcX (* $x 0.9)))\n");
  ProgramResult r = RunRender(
      folder, {"--scripts", folder.File("mine"), "--frames", "2", "--size", "32x24", "--hash"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "ravlo-render: warning: " + folder.File("mine") +
                       " holds moves/ but no script folder the module reads: their names are "
                       "Moves, Color, WaveForm and Particle, in that case\n");
}

// A settings file that cannot be read or written costs one warning line naming it and why, and
// the run renders with the defaults. A link that leads nowhere yet is written through.
TEST(Render, SettingsFaultsGiveOneWarningAndTheRunGoesOn) {
  TemporaryFolder folder;
  std::vector<std::string> defaults = Hashes(folder, With(kSmall, {"--frames", "2"}));
  ASSERT_EQ(symlink("/dev/full", folder.File("full.ini").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", folder.File("null.ini").c_str()), 0);
  ASSERT_EQ(symlink("loop.ini", folder.File("loop.ini").c_str()), 0);
  ASSERT_EQ(mkfifo(folder.File("pipe.ini").c_str(), 0644), 0);
  WriteFile(folder.File("big.ini"), "[ravlo]\n");
  ASSERT_EQ(truncate(folder.File("big.ini").c_str(), 100 << 20), 0);  // sparse: no disk used
  mkdir(folder.File("locked").c_str(), 0555);
  struct Case {
    std::string path;
    const char* reason;
  };
  std::vector<Case> cases = {{folder.File("full.ini"), "not a regular file"},
                             {folder.File("null.ini"), "not a regular file"},
                             {folder.File("pipe.ini"), "not a regular file"},
                             {folder.File("loop.ini"), "symbolic links"},
                             {folder.File("big.ini"), "larger than 4 MB"},
                             {"/proc/ravlo.ini", "write settings file /proc/ravlo.ini"}};
  // The administrator may write into a read-only folder.
  if (geteuid() != 0) cases.push_back({folder.File("locked/ravlo.ini"), "Permission denied"});
  for (const Case& c : cases) {
    ProgramResult r =
        RunRender(folder, With(kSmall, {"--frames", "2", "--hash", "--settings", c.path}));
    EXPECT_EQ(r.status, 0) << c.path << r.err;
    EXPECT_EQ(Lines(r.out), defaults) << c.path;
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("ravlo-render: warning: cannot ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.path), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
  }
  ASSERT_EQ(symlink("later/ravlo.ini", folder.File("ahead.ini").c_str()), 0);
  mkdir(folder.File("later").c_str(), 0755);
  ProgramResult r = RunRender(
      folder, With(kSmall, {"--frames", "1", "--hash", "--settings", folder.File("ahead.ini")}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  struct stat status;
  ASSERT_EQ(lstat(folder.File("ahead.ini").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_NE(ReadFile(folder.File("later/ravlo.ini")).find("Version=1.20"), std::string::npos);
}

// More scripts of a kind than the module's list holds: under --debug the files its scan leaves
// out are named once, and not at all without --debug.
TEST(Render, DebugNamesTheScriptsPastTheModulesLimitOnce) {
  TemporaryFolder folder;
  mkdir(folder.File("scripts").c_str(), 0755);
  mkdir(folder.File("scripts/Moves").c_str(), 0755);
  for (int i = 0; i < 1026; ++i)
    WriteFile(folder.File("scripts/Moves/m" + std::to_string(i) + ".rms"),
              "(declare move (set $srcX $x))\n");
  std::vector<std::string> args = {
      "--scripts", folder.File("scripts"), "--size", "32x24", "--frames", "1", "--hash"};
  ProgramResult debug = RunRender(folder, With(args, {"--debug"}));
  ASSERT_EQ(debug.status, 0) << debug.err;
  const std::regex note(
      "ravlo-render: Moves: the module loads at most 1,024 scripts of a kind; 2 files are left "
      "out: m[0-9]+\\.rms, m[0-9]+\\.rms");
  int notes = 0;
  for (const std::string& line : Lines(debug.err)) notes += std::regex_match(line, note) ? 1 : 0;
  EXPECT_EQ(notes, 1) << debug.err;
  ProgramResult quiet = RunRender(folder, args);
  EXPECT_EQ(quiet.err, "");
  if (std::string(RAVLO_PLAY_PATH).empty()) return;
  ProgramResult play =
      RunProgram({RAVLO_PLAY_PATH, "--scripts", folder.File("scripts"), "--debug", "--seconds",
                  "0.2", "--size", "64x48", "--settings", folder.File("play.ini")},
                 folder.path, {{"SDL_AUDIODRIVER", "dummy"}, {"SDL_VIDEODRIVER", "dummy"}});
  EXPECT_EQ(play.status, 0) << play.err;
  const std::regex playNote("ravlo-play: Moves: the module loads at most 1,024 scripts .*");
  notes = 0;
  for (const std::string& line : Lines(play.err)) notes += std::regex_match(line, playNote) ? 1 : 0;
  EXPECT_EQ(notes, 1) << play.err;
}

// Names with control characters reach the terminal as escapes, in errors and script notices
// alike: an escape sequence in a file name cannot recolour the terminal, and a name with a
// newline stays on its line as what it is.
TEST(Render, ControlCharactersInNamesArePrintedAsEscapes) {
  TemporaryFolder folder;
  mkdir(folder.File("scripts").c_str(), 0755);
  mkdir(folder.File("scripts/Moves").c_str(), 0755);
  WriteFile(folder.File("scripts/Moves/red\x1b[31m\nline.rms"), "(declare move (set $srcX 1)\n");
  ProgramResult debug = RunRender(folder, {"--scripts", folder.File("scripts"), "--size", "32x24",
                                           "--frames", "1", "--hash", "--debug-scripts"});
  ASSERT_EQ(debug.status, 0) << debug.err;
  EXPECT_EQ(debug.err.find('\x1b'), std::string::npos) << debug.err;
  EXPECT_NE(debug.err.find("Script: red\\x1b[31m\\nline.rms: Line: "), std::string::npos)
      << debug.err;
  ProgramResult missing = RunRender(folder, {"--audio", "gone\x1b]0;owned\a.wav", "--hash"});
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(Lines(missing.err).size(), 1u) << missing.err;
  EXPECT_NE(missing.err.find("gone\\x1b]0;owned\\x07.wav"), std::string::npos) << missing.err;
}

TEST(Render, DebugScriptsPrintsEachErrorOnceWithItsCount) {
  TemporaryFolder folder;
  mkdir(folder.File("scripts").c_str(), 0755);
  mkdir(folder.File("scripts/Moves").c_str(), 0755);
  WriteFile(folder.File("scripts/Moves/divide.rms"), "(declare move\n  (set $srcX (/ $x 0)))\n");
  WriteFile(folder.File("scripts/Moves/unfinished.rms"), "(declare move (set $srcX 1)\n");
  std::vector<std::string> args = {
      "--scripts", folder.File("scripts"), "--size", "32x24", "--frames", "4", "--hash"};
  ProgramResult quiet = RunRender(folder, args);
  ProgramResult debug = RunRender(folder, With(args, {"--debug-scripts"}));
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  ASSERT_EQ(debug.status, 0) << debug.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, debug.out);
  std::vector<std::string> lines = Lines(debug.err);
  int reasons = 0, counts = 0, compiles = 0;
  for (const std::string& line : lines) {
    if (line.find("Divide by Zero (/)") != std::string::npos) ++reasons;
    if (line.find(" times)") != std::string::npos) ++counts;
    if (line.find("Rembic Compile Error") != std::string::npos &&
        line.find("unfinished.rms") != std::string::npos)
      ++compiles;
  }
  EXPECT_EQ(compiles, 1) << debug.err;
  EXPECT_EQ(reasons, 2) << debug.err;  // the first occurrence, and the summary with its count
  EXPECT_EQ(counts, 1) << debug.err;
}

TEST(Render, GalleryShowsEveryScriptAsATile) {
  TemporaryFolder folder;
  for (const char* kind : {"scripts", "scripts/Moves", "scripts/Color"})
    mkdir(folder.File(kind).c_str(), 0755);
  // Two move scripts and a color script of the library, whichever come first.
  std::vector<std::string> moves = FolderEntries(kScripts + "/Moves"),
                           colors = FolderEntries(kScripts + "/Color");
  ASSERT_GE(moves.size(), 2u);
  ASSERT_GE(colors.size(), 1u);
  WriteFile(folder.File("scripts/Moves/a.rms"), ReadFile(kScripts + "/Moves/" + moves[0]));
  WriteFile(folder.File("scripts/Moves/b.rms"), ReadFile(kScripts + "/Moves/" + moves[1]));
  WriteFile(folder.File("scripts/Color/c.rcs"), ReadFile(kScripts + "/Color/" + colors[0]));
  ProgramResult r =
      RunRender(folder, {"--scripts", folder.File("scripts"), "--gallery", folder.File("sheet.png"),
                         "--size", "48x36", "--frames", "6"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint32_t> sheet;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPngFile(folder.File("sheet.png"), &sheet, &w, &h));
  // Two columns (the most scripts of one kind); a heading and a row of tiles per kind, each tile
  // with its name and two lines of figures.
  EXPECT_EQ(w, 12 + 2 * (48 + 12));
  EXPECT_EQ(h, 12 + 2 * 34 + 2 * (36 + 54 + 6));
  // Each tile holds a rendered picture, not the dark red of a tile that failed.
  for (int tile : {0, 1}) {
    uint32_t corner = sheet[static_cast<size_t>(12 + 34) * w + 12 + tile * 60];
    EXPECT_NE(corner, 0x502020u) << tile;
    EXPECT_NE(corner, 0x181818u) << tile;
  }
  EXPECT_EQ(FolderEntries(folder.path),
            (std::vector<std::string>{"config", "scripts", "sheet.png"}));
  mkdir(folder.File("empty").c_str(), 0755);
  ProgramResult none =
      RunRender(folder, {"--scripts", folder.File("empty"), "--gallery", folder.File("none.png")});
  EXPECT_NE(none.status, 0);
  EXPECT_NE(none.err.find("no scripts"), std::string::npos) << none.err;
}

// Every mistake gives one line naming what is wrong, a non-zero status, and leaves no file.
TEST(Render, UserErrorsGiveOneLineAndLeaveNothingBehind) {
  TemporaryFolder folder;
  mkdir(folder.File("emptybin").c_str(), 0755);
  WriteFile(folder.File("notes.txt"), "not audio\n");
  WriteFile(folder.File("odd.bin"), std::string(100, '\0'));
  ASSERT_EQ(mkfifo(folder.File("pipe").c_str(), 0644), 0);  // opening it would wait for a writer
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
    bool withoutFfmpeg;
  };
  const Case cases[] = {
      {{"--audio", "missing.wav"}, "missing.wav", false},
      {{"--audio", "notes.txt", "--hash"}, "notes.txt", false},
      {{"--size", "0x10"}, "--size", false},
      {{"--size", "640"}, "--size", false},
      {{"--size", "axb"}, "--size", false},
      {{"--size", "99999x10"}, "--size", false},
      {{"--pitch", "100"}, "--pitch", false},
      {{"--fps", "0"}, "--fps", false},
      {{"--frames", "0"}, "--frames", false},
      {{"--seconds", "-1"}, "--seconds", false},
      {{"--frames", "5", "--seconds", "1"}, "--seconds", false},
      {{"--start-tick", "-1"}, "--start-tick", false},
      {{"--click", "3,x"}, "--click", false},
      {{"--click", "2,3", "--frames", "3", "--hash"}, "--click 3", false},  // past the last frame
      {{"--seconds", "0x10", "--hash"}, "--seconds", false},
      {{"--seconds", "1e9", "--hash"}, "86400", false},
      {{"--size", "16384x16384", "--hash"}, "8192x8192", false},  // gigabytes of frame buffers
      {{"--size", "8192x8192", "--pitch", "8193", "--hash"}, "--pitch 8193", false},
      {{"--out", "clip.webm", "--frames", "2"}, "clip.webm", false},  // no H.264 in WebM
      {{"--out", "clip.png", "--frames", "2"}, "--png", false},
      {{"--png", "frames", "--out", "clip.webm", "--frames", "2"}, "clip.webm", false},
      {{"--gallery", "sheet.png", "--size", "2000x10"}, "1024", false},
      {{"--gallery", "sheet.png", "--size", "1024x1024"}, "smaller tiles", false},
      {{"--gallery", "sheet.png", "--audio", "missing.wav"}, "missing.wav", false},
      {{"--gallery", "sheet.png", "--audio-frames", "emptybin"}, "emptybin", false},
      // Every tile fails on records of the wrong size: no sheet of failed tiles, and a failure.
      {{"--gallery", "sheet.png", "--audio-frames", "odd.bin", "--size", "16x12"},
       "no script",
       false},
      {{"--bogus"}, "--bogus", false},
      // Settings for one run: an unknown key or a value the key does not take stops it at once.
      {{"--set", "Show Titles (True-False)=maybe"}, "True or False", false},
      {{"--set", "Titles Shown=False"}, "unknown setting \"Titles Shown\"", false},
      {{"--set", "Show Titles (True-False)"}, "KEY=VALUE", false},
      {{"--set"}, "--set", false},
      {{"--particle-chance", "101"}, "from 0 to 100", false},
      {{"--particle-chance", "ten"}, "from 0 to 100", false},
      {{"--set", "Letter Box Percentage (10-100)=5"}, "from 10 to 100", false},
      {{"--out"}, "--out", false},
      {{"--out", "nodir/x.mp4", "--frames", "2"}, "nodir/x.mp4", false},
      {{"--out", "/proc/ravlo.mp4", "--frames", "2"}, "/proc/ravlo.mp4", false},
      {{"--png", "notes.txt", "--frames", "2"}, "notes.txt", false},
      {{"--out", "emptybin", "--frames", "2"}, "emptybin", false},
      {{"--still", "emptybin", "--frames", "2"}, "emptybin", false},
      {{"--gallery", "emptybin"}, "emptybin", false},
      {{"--settings", "nodir/s.ini", "--hash"}, "nodir/s.ini", false},
      {{"--settings", "emptybin", "--hash"}, "emptybin", false},
      {{"--audio-frames", "odd.bin"}, "odd.bin", false},
      {{"--audio", "pipe", "--hash"}, "regular file", false},
      {{"--audio-frames", "pipe", "--hash"}, "regular file", false},
      {{"--audio-frames", "emptybin", "--hash"}, "emptybin", false},
      {{"--gallery", "sheet.png", "--audio-frames", "pipe"}, "regular file", false},
      // A sheet or a table is the run's one output: another asked for beside it would be lost.
      {{"--gallery", "sheet.png", "--out", "clip.mp4"}, "--out", false},
      {{"--react", "--still", "last.png"}, "--still", false},
      {{"--react", "--hash"}, "--hash", false},
      {{"--scripts", "nosuchdir", "--hash", "--frames", "2"}, "nosuchdir", false},
      {{"--frames", "2"}, "ffmpeg", true},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> env;
    if (c.withoutFfmpeg) env.push_back({"PATH", folder.File("emptybin")});
    ProgramResult r = RunRender(folder, c.args, folder.path, env);
    EXPECT_NE(r.status, 0) << c.args[0];
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << c.args[0] << ": " << r.err;
    EXPECT_EQ(lines[0].rfind("ravlo-render: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << lines[0];
    EXPECT_EQ(FolderEntries(folder.path),
              (std::vector<std::string>{"config", "emptybin", "notes.txt", "odd.bin", "pipe"}))
        << c.args[0];
  }
}

// Hash lines that cannot be delivered (a full disk, a reader that has gone) fail the run and stop
// it.
TEST(Render, UndeliverableHashesFailTheRun) {
  TemporaryFolder folder;
  std::string command = "set -o pipefail; '" + std::string(RAVLO_RENDER_PATH) + "' --scripts '" +
                        kScripts + "' --size 32x24 --hash ";
  struct Case {
    std::string tail;
    std::string mentions;
  };
  const Case cases[] = {{"--frames 5 >/dev/full", "No space"},
                        {"--frames 100000 | head -n 1 >/dev/null", "pipe"}};
  for (const Case& c : cases) {
    ProgramResult r = RunProgram({"/bin/bash", "-c", command + c.tail}, folder.path,
                                 {{"XDG_CONFIG_HOME", folder.File("config")}});
    EXPECT_NE(r.status, 0) << c.tail;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
}

// A WAV header for 8-bit mono sound at the lowest rate read, followed by a hole: the file claims
// 25 hours of silence while taking no room on the disk.
static void WriteSparseLongWav(const std::string& path, uint32_t sampleRate, uint32_t seconds) {
  const uint32_t bytes = sampleRate * seconds;
  auto word = [](std::string* out, uint32_t v, int size) {
    for (int i = 0; i < size; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string header = "RIFF";
  word(&header, 36 + bytes, 4);
  header += "WAVEfmt ";
  word(&header, 16, 4), word(&header, 1, 2), word(&header, 1, 2);  // PCM, one channel
  word(&header, sampleRate, 4), word(&header, sampleRate, 4), word(&header, 1, 2);
  word(&header, 8, 2);
  header += "data";
  word(&header, bytes, 4);
  WriteFile(path, header);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(header.size() + bytes)), 0);
}

// A file whose header says it lasts longer than a run may is refused from the header, before its
// hours of sound are decoded: the run is held to 1 GB of address space, which decoding this
// file's 360 million samples into two float channels (2.9 GB) would exceed. (The sanitizers'
// shadow memory does not fit such a limit, so their build runs without it.)
TEST(Render, AFileLongerThanADayIsRefusedFromItsHeader) {
  TemporaryFolder folder;
  WriteSparseLongWav(folder.File("day.wav"), 4000, 25 * 3600);
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;
#else
  const std::string limit = "ulimit -v 1000000; ";
#endif
  const std::string command = limit + "exec '" + std::string(RAVLO_RENDER_PATH) + "' --scripts '" +
                              kScripts + "' --size 32x24 --hash --audio day.wav";
  ProgramResult r = RunProgram({"/bin/bash", "-c", command}, folder.path,
                               {{"XDG_CONFIG_HOME", folder.File("config")}});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ravlo-render: audio file " + folder.File("day.wav") +
                       " lasts 25.0 hours at its 4000 Hz, longer than a run may (24 hours): give "
                       "--seconds or --frames\n");
}

// An encoder that fails, at the end or at once, leaves no video behind.
TEST(Render, FailingEncoderLeavesNoVideo) {
  TemporaryFolder folder;
  mkdir(folder.File("bin").c_str(), 0755);
  for (const char* script : {"#!/bin/sh\ncat >/dev/null\nexit 1\n", "#!/bin/sh\nexit 0\n"}) {
    WriteFile(folder.File("bin/ffmpeg"), script);
    chmod(folder.File("bin/ffmpeg").c_str(), 0755);
    ProgramResult r = RunRender(folder, With(kSmall, {"--frames", "20", "--out", "v.mp4"}),
                                folder.path, {{"PATH", folder.File("bin") + ":/usr/bin:/bin"}});
    EXPECT_NE(r.status, 0) << script;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(FolderEntries(folder.path), (std::vector<std::string>{"bin", "config"})) << script;
  }
}

// An output that is an input, under any name, is refused before anything is written, and the
// input keeps its bytes: the same path, a symbolic link, a hard link, a frame file of --png, a
// script file, the settings file the module writes (even one it would create), and the marks
// file of --bans.
TEST(Render, NoOutputOverwritesAnInput) {
  TemporaryFolder folder;
  WriteTestWav(folder.File("in.wav"), 0.2, 8000, "", "");
  ASSERT_EQ(
      RunRender(folder,
                {"--audio", "in.wav", "--frames", "2", "--hash", "--save-audio-frames", "a.bin"},
                folder.path)
          .status,
      0);
  WriteFile(folder.File("x.png"), "[ravlo]\nLetter Box Percentage (10-100)=50\n");
  WriteFile(folder.File("marks.txt"), "[Bans]\nMoves/a.rms\n");
  ASSERT_EQ(symlink("in.wav", folder.File("link.png").c_str()), 0);
  ASSERT_EQ(link(folder.File("in.wav").c_str(), folder.File("hard.png").c_str()), 0);
  mkdir(folder.File("frames").c_str(), 0755);
  ASSERT_EQ(link(folder.File("in.wav").c_str(), folder.File("frames/frame-000001.png").c_str()), 0);
  mkdir(folder.File("lib").c_str(), 0755);
  mkdir(folder.File("lib/Moves").c_str(), 0755);
  WriteFile(folder.File("lib/Moves/a.rms"), "(declare move (set $srcX $x))\n");
  const std::vector<std::string> cases[] = {
      {"--audio", "in.wav", "--frames", "3", "--still", "in.wav"},
      {"--audio", "in.wav", "--frames", "3", "--save-audio-frames", "in.wav"},
      {"--audio-frames", "a.bin", "--hash", "--save-audio-frames", "a.bin"},
      {"--settings", "x.png", "--frames", "3", "--still", "x.png"},
      {"--settings", "new.ini", "--frames", "3", "--still", "new.ini"},  // made by the run itself
      {"--audio", "in.wav", "--frames", "3", "--still", "link.png"},
      {"--audio", "in.wav", "--frames", "3", "--still", "hard.png"},
      {"--audio", "in.wav", "--frames", "3", "--png", "frames"},
      {"--audio", "in.wav", "--frames", "3", "--settings", "in.wav", "--hash"},
      {"--scripts", "lib", "--frames", "3", "--still", "lib/Moves/a.rms"},
      {"--audio", "in.wav", "--gallery", "link.png"},
      {"--audio", "in.wav", "--frames", "3", "--changes", "in.wav"},
      {"--settings", "x.png", "--frames", "3", "--changes", "x.png"},
      {"--bans", "marks.txt", "--frames", "3", "--still", "marks.txt"},
  };
  const std::vector<std::string> kept = {"in.wav", "a.bin", "x.png", "lib/Moves/a.rms",
                                         "marks.txt"};
  std::vector<std::string> before;
  for (const std::string& name : kept) before.push_back(ReadFile(folder.File(name)));
  std::vector<std::string> entries = FolderEntries(folder.path);
  for (const std::vector<std::string>& args : cases) {
    ProgramResult r = RunRender(folder, With(args, {"--size", "16x12"}), folder.path);
    EXPECT_EQ(r.status, 1) << args[4];
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find("would be overwritten"), std::string::npos) << lines[0];
    for (size_t i = 0; i < kept.size(); ++i)
      EXPECT_EQ(ReadFile(folder.File(kept[i])), before[i]) << kept[i];
    EXPECT_EQ(FolderEntries(folder.path), entries) << args[4];
  }
  // ravlo-play writes the settings file when it quits.
  if (!std::string(RAVLO_PLAY_PATH).empty()) {
    ProgramResult r =
        RunProgram({RAVLO_PLAY_PATH, "--audio", "in.wav", "--settings", "hard.png"}, folder.path,
                   {{"SDL_AUDIODRIVER", "dummy"}, {"SDL_VIDEODRIVER", "dummy"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would be overwritten"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(folder.File("in.wav")), before[0]);
  }
  // A fresh output beside the inputs is fine.
  EXPECT_EQ(
      RunRender(folder, {"--audio", "in.wav", "--frames", "2", "--still", "new.png"}, folder.path)
          .status,
      0);
}

// Two outputs never land on one file, however the paths reach it: the same path, "./" or ".."
// in front, a folder reached through a link, a frame file of --png (before the folder exists)
// or the --png folder itself. The run is refused before anything is written, and a file that
// was there keeps its bytes. An output option given twice is refused too, as the first would be
// dropped. Outputs beside each other, or a name in the --png folder that no frame of the run
// takes, are fine.
TEST(Render, TwoOutputsNeverShareAFile) {
  TemporaryFolder folder;
  WriteFile(folder.File("old.png"), "kept");
  mkdir(folder.File("real").c_str(), 0755);
  mkdir(folder.File("sub").c_str(), 0755);
  ASSERT_EQ(symlink("real", folder.File("linked").c_str()), 0);
  mkdir(folder.File("config").c_str(), 0755);  // where each run's settings go
  struct ClashCase {
    std::vector<std::string> outputs;
    const char* says;
    int status = 1;  // 2: the command line itself is wrong
  };
  const ClashCase cases[] = {
      {{"--still", "old.png", "--changes", "old.png"}, "is the same file as --still"},
      {{"--still", "old.png", "--save-audio-frames", "./old.png"}, "is the same file as --still"},
      {{"--changes", "sub/../new.txt", "--save-audio-frames", "new.txt"}, "is the same file as"},
      {{"--still", "real/x.png", "--changes", "linked/x.png"}, "is the same file as --still"},
      {{"--out", "v.mp4", "--still", folder.File("v.mp4")}, "is the same file as --out"},
      {{"--png", "frames", "--still", "frames/frame-000002.png"},
       "is the same file as the --png frame"},
      {{"--png", "linked", "--changes", "real/frame-000000.png"},
       "is the same file as the --png frame"},
      {{"--png", "f.mp4", "--out", "f.mp4"}, "is the same file as the --png folder"},
      {{"--still", "a.png", "--still", "a.png"}, "--still is given twice", 2},
      {{"--out", "a.mp4", "--out", "b.mp4"}, "--out is given twice", 2},
  };
  const std::vector<std::string> entries = FolderEntries(folder.path);
  for (const ClashCase& c : cases) {
    ProgramResult r =
        RunRender(folder, With({"--size", "16x12", "--frames", "3"}, c.outputs), folder.path);
    EXPECT_EQ(r.status, c.status) << c.outputs[3];
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(FolderEntries(folder.path), entries) << c.outputs[3];
    EXPECT_EQ(FolderEntries(folder.File("real")), std::vector<std::string>{}) << c.outputs[3];
    EXPECT_EQ(ReadFile(folder.File("old.png")), "kept");
  }
  const std::vector<std::string> apart[] = {
      {"--still", "real/x.png", "--changes", "linked/y.txt"},
      {"--png", "frames", "--still", "frames/last.png"},
      {"--png", "frames", "--still", "frames/frame-000003.png"},  // the run's frames are 0 to 2
  };
  for (const std::vector<std::string>& outputs : apart) {
    ProgramResult r =
        RunRender(folder, With({"--size", "16x12", "--frames", "3"}, outputs), folder.path);
    EXPECT_EQ(r.status, 0) << outputs[3] << r.err;
    EXPECT_TRUE(FileExists(folder.File(outputs[3]))) << outputs[3];
  }
}

// --bans leaves the banned scripts out of the choice: banning one of two move scripts renders
// exactly what a library without it renders (the draw over the one script left is the same
// draw), and a missing or unreadable marks file is an error before anything is written.
TEST(Render, BansFromTheMarksFileLeaveScriptsOut) {
  TemporaryFolder folder;
  std::vector<std::string> moves = FolderEntries(kScripts + "/Moves");
  ASSERT_GE(moves.size(), 2u);
  for (const char* library : {"both", "second"}) {
    std::string error;
    MakeFolders(folder.File(std::string(library) + "/Moves"), &error);
    MakeFolders(folder.File(std::string(library) + "/Color"), &error);
    for (size_t i = std::string(library) == "both" ? 0 : 1; i < 2; ++i)
      WriteFile(folder.File(std::string(library) + "/Moves/" + moves[i]),
                ReadFile(kScripts + "/Moves/" + moves[i]));
    WriteFile(folder.File(std::string(library) + "/Color/one.rcs"),
              "(declare color (set $r $value) (set $g 0) (set $b 0))\n");
  }
  WriteFile(folder.File("marks.txt"),
            "[Favourites]\nMoves/" + moves[1] + "\n[Bans]\nMoves/" + moves[0] + "\n");
  const std::vector<std::string> run = {"--size", "48x36", "--frames", "300"};
  std::vector<std::string> banned = Hashes(
      folder, With(run, {"--scripts", folder.File("both"), "--bans", folder.File("marks.txt")}));
  std::vector<std::string> without =
      Hashes(folder, With(run, {"--scripts", folder.File("second")}));
  std::vector<std::string> both = Hashes(folder, With(run, {"--scripts", folder.File("both")}));
  EXPECT_EQ(FirstDifference(banned, without), -1);
  EXPECT_NE(FirstDifference(banned, both), -1);
  for (const std::string& bad : {folder.File("missing.txt"), folder.path}) {
    ProgramResult r = RunRender(folder, With(run, {"--hash", "--bans", bad}));
    EXPECT_NE(r.status, 0) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    if (bad == folder.File("missing.txt")) {
      EXPECT_NE(r.err.find("No such file"), std::string::npos) << r.err;
    }
  }
}

// A truncated MP3 (whose info frame promises more) renders with one warning line of ours and not
// a word from the decoder itself.
TEST(Render, ACutMp3RendersWithOneWarningAndNoDecoderNotes) {
  TemporaryFolder folder;
  if (!WriteTestTone(folder.File("whole.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2.0,
                     nullptr))
    GTEST_SKIP() << "no MP3 encoder";
  std::string bytes = ReadFile(folder.File("whole.mp3"));
  WriteFile(folder.File("cut.mp3"), bytes.substr(0, bytes.size() / 2));
  ProgramResult r = RunRender(
      folder, With(kSmall, {"--audio", folder.File("cut.mp3"), "--frames", "2", "--hash"}));
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0].rfind("ravlo-render: warning: audio file " + folder.File("cut.mp3"), 0), 0u)
      << lines[0];
  r = RunRender(folder,
                With(kSmall, {"--audio", folder.File("whole.mp3"), "--frames", "2", "--hash"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Audio file messages as a user meets them: random bytes named .mp3 are "not an audio file", in
// one line without the decoder's own notes; an MP3 with bytes before its first frame (which
// libsndfile decodes, with a decoder of its own) renders without a word from that decoder; and a
// complete MP3 that sox made is not called truncated.
TEST(Render, Mp3MessagesAreOursAloneAndTrue) {
  TemporaryFolder folder;
  std::string noise(20000, '\0');
  uint32_t state = 12345;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  noise[0] = 'x';  // no frame sync, no tag: libsndfile's turn, and its MPEG decoder's
  WriteFile(folder.File("noise.mp3"), noise);
  ProgramResult r =
      RunRender(folder, With(kSmall, {"--audio", folder.File("noise.mp3"), "--hash"}));
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err,
            "ravlo-render: cannot read " + folder.File("noise.mp3") + ": not an audio file\n");
  if (WriteTestTone(folder.File("tone.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1.0,
                    nullptr)) {
    WriteFile(folder.File("prefixed.mp3"),
              noise.substr(0, 3000) + ReadFile(folder.File("tone.mp3")));
    r = RunRender(
        folder, With(kSmall, {"--audio", folder.File("prefixed.mp3"), "--frames", "2", "--hash"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  ProgramResult sox = RunProgram({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2",
                                  folder.File("sox.mp3"), "synth", "3", "sine", "440"});
  if (sox.status != 0) GTEST_SKIP() << "no sox with an MP3 writer: " << sox.err;
  r = RunRender(folder,
                With(kSmall, {"--audio", folder.File("sox.mp3"), "--frames", "2", "--hash"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// A 5.1 file is mixed down, said once, by both tools; its centre-only picture is not the one of
// silence (only channels 1 and 2 were heard before).
TEST(Render, MultichannelAudioIsMixedDownAndSaidOnce) {
  TemporaryFolder folder;
  std::vector<float> frames(44100 * 6, 0.0f);
  for (size_t i = 0; i < 44100; ++i)
    frames[i * 6 + 2] = static_cast<float>(0.8 * std::sin(i * 0.05) * ((i / 5000) % 2));
  ASSERT_TRUE(WriteWavSamples(folder.File("centre.wav"), 44100, 6, frames));
  std::fill(frames.begin(), frames.end(), 0.0f);
  ASSERT_TRUE(WriteWavSamples(folder.File("silent.wav"), 44100, 6, frames));
  ProgramResult centre =
      RunRender(folder, With(kSmall, {"--audio", folder.File("centre.wav"), "--hash"}));
  ProgramResult silent =
      RunRender(folder, With(kSmall, {"--audio", folder.File("silent.wav"), "--hash"}));
  ASSERT_EQ(centre.status, 0) << centre.err;
  EXPECT_EQ(centre.err, "ravlo-render: audio file " + folder.File("centre.wav") +
                            " has 6 channels (5.1): every channel is mixed down to two, centre "
                            "and surrounds at -3 dB, the LFE left out\n");
  EXPECT_NE(centre.out, silent.out);
  if (std::string(RAVLO_PLAY_PATH).empty()) return;
  ProgramResult play =
      RunProgram({RAVLO_PLAY_PATH, "--audio", folder.File("centre.wav"), "--seconds", "0.2",
                  "--size", "64x48", "--settings", folder.File("play.ini")},
                 folder.path, {{"SDL_AUDIODRIVER", "dummy"}, {"SDL_VIDEODRIVER", "dummy"}});
  EXPECT_EQ(play.status, 0) << play.err;
  int notes = 0;
  for (const std::string& line : Lines(play.err))
    notes += line.find("mixed down to two") != std::string::npos ? 1 : 0;
  EXPECT_EQ(notes, 1) << play.err;
}

// Scripts that loop without end render every frame of the run on the virtual clock; with
// --debug-scripts each is told once that it ran out of work, and once that it left the rotation.
TEST(Render, ScriptsThatLoopWithoutEndRenderEveryFrame) {
  TemporaryFolder folder;
  mkdir(folder.File("lib").c_str(), 0755);
  mkdir(folder.File("lib/Moves").c_str(), 0755);
  mkdir(folder.File("lib/WaveForm").c_str(), 0755);
  WriteFile(folder.File("lib/Moves/loop.rms"), "(declare move (while 1 (set $n (+ $n 1))))\n");
  WriteFile(folder.File("lib/WaveForm/loop.rws"),
            "(declare waveform (loop $i 0 1e9 (set $n $i)))\n");
  ProgramResult r = RunRender(folder, {"--scripts", folder.File("lib"), "--size", "160x120",
                                       "--frames", "8", "--hash", "--debug-scripts"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 8u);
  for (const char* name : {"loop.rms", "loop.rws"}) {
    const std::string told = std::string("Sciprt: ") + name + ": Out of work";
    const std::string out = std::string("Sciprt: ") + name + ": Taken out of the rotation";
    EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(told), r.err.rfind(told)) << r.err;
  }
}
