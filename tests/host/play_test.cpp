// ravlo-play under a virtual X server: it opens its window, renders into it, reacts to a click
// and a resize, and quits on its own after --seconds, at the end of its song, or on Esc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "host/common/host_files.h"
#include "host/common/image_files.h"
#include "host/common/settings_file.h"
#include "play_support.h"

TEST_F(PlayerTest, RendersIntoTheWindowReactsAndQuitsAfterItsTime) {
  ProgramResult r =
      Play({"--size", "320x240", "--seconds", "2.5", "--events", "0.6:click,1.0:resize=200x150"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(HasLine(r, "frame size 320x240")) << r.out;
  EXPECT_TRUE(HasLine(r, "click")) << r.out;
  // The window's texture scales the frame: the module keeps its frame size through a resize.
  EXPECT_TRUE(HasLine(r, "window size 200x150")) << r.out;
  EXPECT_FALSE(HasLine(r, "frame size 200x150")) << r.out;
  EXPECT_TRUE(HasLine(r, "window shows frame: yes")) << r.out;
  EXPECT_GE(LoggedCount(r, "frames"), 10) << r.out;
  EXPECT_TRUE(FileExists(folder_.File("ravlo/ravlo.ini")));
  // A virtual X server has no graphics card: its GL, if any, draws on the CPU, so the player
  // scales the frame into the window itself.
  EXPECT_NE(r.out.find("\nrenderer: the window's surface, scaled by the player ("),
            std::string::npos)
      << r.out;
}

// F goes to full screen (the whole virtual screen); Esc quits a run that would otherwise go on
// far beyond the test's guard.
TEST_F(PlayerTest, KeysToggleFullScreenAndQuit) {
  ProgramResult r =
      Play({"--size", "320x240", "--seconds", "100000", "--events", "0.5:key=f,1.5:key=escape"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(HasLine(r, "window size 800x600")) << r.out;
  EXPECT_TRUE(HasLine(r, "key: Escape")) << r.out;
}

// A large window renders at the hosts' render size and scales it up (1280x720 at 640x360), unless
// --full-size asks for the window's own size; full screen toggled forty times keeps the frame size
// and so the move script, which a new frame size would change each time.
TEST_F(PlayerTest, TheFrameIsScaledAndKeptThroughFullScreenToggles) {
  std::string events;
  for (int i = 0; i < 40; ++i) events += (i ? "," : "") + std::to_string(1.0 + 0.1 * i) + ":key=f";
  std::string settings = folder_.File("slow.ini");
  WriteFile(settings, "[ravlo]\nMovemap Hold Time (1/10ths of seconds)=600\n");
  ProgramResult r =
      Play({"--size", "1280x720", "--seconds", "6", "--settings", settings, "--events", events});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(HasLine(r, "frame size 640x360")) << r.out;
  size_t frameSizes = 0;
  for (const std::string& line : Lines(r.out)) frameSizes += line.rfind("frame size ", 0) == 0;
  EXPECT_EQ(frameSizes, 1u) << r.out;
  std::vector<std::string> moves = ScriptsOfKind(r, "move");
  moves.erase(std::remove(moves.begin(), moves.end(), "-"), moves.end());
  moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
  EXPECT_EQ(moves.size(), 1u) << r.out;
  ProgramResult full = Play({"--size", "1280x720", "--seconds", "0.5", "--full-size"});
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_TRUE(HasLine(full, "frame size 1280x720")) << full.out;
}

// The song's end, which comes on the sound device's time, ends the run: it lasts at least the
// song and draws all along (a slow machine draws fewer frames, never a shorter run).
TEST_F(PlayerTest, PlaysAFileToItsEnd) {
  WriteTestWav(folder_.File("short.wav"), 1.0, 44100, "", "");
  auto start = std::chrono::steady_clock::now();
  ProgramResult r = Play({"--size", "160x120", "--seconds", "100000", "--audio", "short.wav"});
  double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("audio: playing " + folder_.File("short.wav")), std::string::npos) << r.out;
  EXPECT_EQ(r.err.rfind("ravlo-play: playing " + folder_.File("short.wav"), 0), 0u) << r.err;
  EXPECT_GE(ran, 1.0);
  EXPECT_GE(LoggedCount(r, "frames"), 2) << r.out;
}

// Scripted events run in time order, whatever order the list gives.
TEST_F(PlayerTest, EventsRunInTimeOrder) {
  ProgramResult r =
      Play({"--size", "160x120", "--seconds", "100000", "--events", "0.8:quit,0.2:click"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(HasLine(r, "click")) << r.out;
}

// The desktop habits: Space freezes the picture (two screenshots while paused are the same
// picture), F12 writes a screenshot into the pictures folder, a hidden window is not drawn while
// the run goes on, and the window opens the next time as it was left, full screen too.
TEST_F(PlayerTest, PauseScreenshotsHidingAndTheRememberedWindow) {
  const std::vector<std::pair<std::string, std::string>> home = {{"HOME", folder_.path}};
  ProgramResult r = Play({"--size", "300x200", "--seconds", "4", "--events",
                          "0.5:key=space,1.0:key=f12,1.5:key=f12,2.0:key=space,2.2:hide,3.5:show"},
                         home);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HasLine(r, "action: paused (Space goes on)")) << r.out;
  std::vector<std::string> shots = FolderEntries(folder_.File("Pictures"));
  ASSERT_EQ(shots.size(), 2u) << r.out;
  std::vector<uint32_t> first, second;
  int width = 0, height = 0;
  ASSERT_TRUE(ReadPngFile(folder_.File("Pictures/" + shots[0]), &first, &width, &height));
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);
  ASSERT_TRUE(ReadPngFile(folder_.File("Pictures/" + shots[1]), &second, &width, &height));
  EXPECT_EQ(first, second);
  for (const std::string& shot : shots) EXPECT_EQ(shot.rfind("ravlo-20", 0), 0u) << shot;
  EXPECT_TRUE(HasLine(r, "window not seen: drawing stops")) << r.out;
  EXPECT_TRUE(HasLine(r, "window seen: drawing again")) << r.out;
  // 1.3 s of the 4 went by hidden, without frames.
  EXPECT_NEAR(static_cast<double>(LoggedCount(r, "frame times not drawn (window not seen)")), 78, 6)
      << r.out;

  ProgramResult again = Play({"--seconds", "1", "--events", "0.5:key=f"}, home);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(HasLine(again, "window size 300x200")) << again.out;
  ProgramResult full = Play({"--seconds", "0.5"}, home);
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_TRUE(HasLine(full, "window size 800x600")) << full.out;
  EXPECT_TRUE(HasLine(full, "frame size 400x300")) << full.out;
}

// A screenshot is as large as the picture the user sees: a window of 800x600 renders at 400x300
// and shows it twice as large, and so is the PNG; in a wider window the picture keeps its shape,
// and so does the shot.
TEST_F(PlayerTest, AScreenshotHasTheSizeOfThePictureInTheWindow) {
  const std::vector<std::pair<std::string, std::string>> home = {{"HOME", folder_.path}};
  ProgramResult r = Play({"--size", "800x600", "--seconds", "2.5", "--events",
                          "1.0:key=f12,1.3:resize=800x450,2.0:key=f12"},
                         home);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HasLine(r, "frame size 400x300")) << r.out;
  std::vector<std::string> shots = FolderEntries(folder_.File("Pictures"));
  ASSERT_EQ(shots.size(), 2u) << r.out;
  const std::pair<int, int> sizes[] = {{800, 600}, {600, 450}};
  for (size_t i = 0; i < shots.size(); ++i) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPngFile(folder_.File("Pictures/" + shots[i]), &pixels, &width, &height));
    EXPECT_EQ(width, sizes[i].first) << shots[i];
    EXPECT_EQ(height, sizes[i].second) << shots[i];
  }
}

// A window left on a monitor that is gone (a place beyond the desktop there is now) opens
// centred, at its remembered size; a place the desktop shows is kept as it is.
TEST_F(PlayerTest, AWindowLeftWhereNoDisplayIsNowOpensCentred) {
  const std::string place = folder_.File("ravlo/window.txt");
  std::string error;
  ASSERT_TRUE(MakeFolders(folder_.File("ravlo"), &error)) << error;
  const std::pair<std::string, std::string> cases[] = {
      {"5000 4000 300 200 0\n", "250 200 300 200 0"},
      {"-900 100 300 200 0\n", "250 200 300 200 0"},
      {"700 500 300 200 0\n", "700 500 300 200 0"},
  };
  for (const auto& [left, opened] : cases) {
    WriteFile(place, left);
    ProgramResult r = Play({"--seconds", "0.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r, "window size 300x200")) << r.out;
    EXPECT_EQ(ReadFile(place).rfind(opened + "\n", 0), 0u) << left << ReadFile(place);
  }
}

// Frames short of the target rate are all counted: at a rate the player cannot keep, the frames
// drawn and the frames dropped add up to the rate times the time from the first frame to the last.
TEST_F(PlayerTest, DroppedFramesAccountForTheWholeRun) {
  ProgramResult r = Play({"--size", "320x240", "--fps", "1000", "--seconds", "1.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  long long frames = LoggedCount(r, "frames"), dropped = LoggedCount(r, "dropped frames");
  double seconds = 0;
  for (const std::string& line : Lines(r.out))
    if (line.rfind("seconds from the first frame to the last ", 0) == 0)
      seconds = std::atof(line.c_str() + 41);
  ASSERT_GT(seconds, 0) << r.out;
  EXPECT_NEAR(static_cast<double>(frames + dropped), seconds * 1000 + 1, 2.0) << r.out;
}

// A killed run leaves its work folder (the joined scripts) behind: the next start removes it, and
// leaves the folders of runs still going, and any folder it did not make, alone.
TEST_F(PlayerTest, AKilledRunsWorkFolderIsRemovedByTheNextStart) {
  std::string tmp = folder_.File("tmp"), error;
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::pair<std::string, std::string> folders[] = {
      {"ravlo-play-Killed", std::to_string(dead) + "\n"},
      {"ravlo-play-Living", std::to_string(getpid()) + "\n"},
      {"ravlo-play-NoOwnr", ""}};
  for (const auto& [name, owner] : folders) {
    ASSERT_TRUE(MakeFolders(tmp + "/" + name + "/scripts", &error)) << error;
    if (!owner.empty()) WriteFile(tmp + "/" + name + "/owner", owner);
  }
  ProgramResult r = Play({"--size", "160x120", "--seconds", "0.5"}, {{"TMPDIR", tmp}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FolderEntries(tmp),
            (std::vector<std::string>{"ravlo-play-Living", "ravlo-play-NoOwnr"}));
}

TEST(Play, BadArgumentsAndMissingFilesFail) {
  if (std::string(RAVLO_PLAY_PATH).empty()) GTEST_SKIP() << "ravlo-play is not built";
  TemporaryFolder folder;
  // A marks file beside the settings that is a link to a script: the live keys would overwrite it.
  std::string error;
  MakeFolders(folder.File("lib/Color"), &error);
  MakeFolders(folder.File("conf"), &error);
  WriteFile(folder.File("lib/Color/a.rcs"), "(declare color (set $r $value))\n");
  ASSERT_EQ(symlink(folder.File("lib/Color/a.rcs").c_str(), folder.File("conf/marks.txt").c_str()),
            0);
  const std::vector<std::string> cases[] = {
      {"--size", "0x5"},
      {"--bogus"},
      {"--seconds"},
      {"--audio", folder.File("missing.wav")},
      {"--size", "16384x16384"},  // gigabytes of frame buffers
      {"--size", "99999999999x2"},
      {"--size", "9000x100"},  // above the documented side
      {"--display", "3"},      // the dummy video driver has one display
      {"--fps", "30abc"},
      {"--fps", "0"},
      {"--fps", "+5"},
      {"--seconds", "inf"},
      {"--seconds", "0x10"},
      {"--events", "0.1:resize=0x0"},
      {"--events", "0.1:jump"},
      {"--events", "0.1:key=%"},
      {"--events", "0.1:key=ab"},
      {"--settings", folder.File("nodir/s.ini")},
      {"--settings", folder.path},
      {"--watch", folder.File("nodir/x.rms")},
      {"--scripts", folder.File("lib"), "--settings", folder.File("conf/s.ini")},
      {"--set", "Show Titles (True-False)=sometimes"},
      {"--set", "Titles=False"},
      {"--set"},
      {"--particle-chance", "-1"}};
  for (const std::vector<std::string>& args : cases) {
    std::vector<std::string> argv = {RAVLO_PLAY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramResult r =
        RunProgram(argv, folder.path, {{"SDL_AUDIODRIVER", "dummy"}, {"SDL_VIDEODRIVER", "dummy"}});
    EXPECT_NE(r.status, 0) << args[0];
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("ravlo-play: ", 0), 0u) << r.err;
  }
  // A word that is no option, such as a song after --watch (which takes only a script), is named
  // as the stray argument it is.
  ProgramResult stray = RunProgram({RAVLO_PLAY_PATH, "--watch", "song.ogg"}, folder.path,
                                   {{"SDL_AUDIODRIVER", "dummy"}, {"SDL_VIDEODRIVER", "dummy"}});
  EXPECT_EQ(stray.status, 2);
  EXPECT_EQ(stray.err, "ravlo-play: unexpected argument \"song.ogg\" (see --help)\n");
}

TEST(Play, HelpDescribesTheLiveKeysAndOptions) {
  if (std::string(RAVLO_PLAY_PATH).empty()) GTEST_SKIP() << "ravlo-play is not built";
  ProgramResult r = RunProgram({RAVLO_PLAY_PATH, "--help"});
  ASSERT_EQ(r.status, 0);
  for (const char* word :
       {"--watch", "--favourites-only", "--list-devices", "--device", "marks.txt", "Shift",
        "L, then", "B, then", "S, then", "F1", "random cut", "--frame-clock", "--set \"KEY=VALUE\"",
        "--no-titles", "--particle-chance N"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// Without any capture device (ALSA on a machine without a sound card, as the test machines are)
// the listing says so, and a run names the demo track and why; where a card exists the listing
// names its devices instead.
TEST_F(PlayerTest, NoCaptureDeviceIsSaidAndTheDemoTrackExplained) {
  std::vector<std::string> list = {RAVLO_PLAY_PATH, "--list-devices"};
  ProgramResult devices = RunProgram(list, folder_.path, {{"SDL_AUDIODRIVER", "alsa"}});
  ASSERT_EQ(devices.status, 0) << devices.err;
  if (!devices.out.empty()) GTEST_SKIP() << "this machine has capture devices: " << devices.out;
  EXPECT_NE(devices.err.find("ravlo-play: no capture device (audio driver: alsa)"),
            std::string::npos)
      << devices.err;
  ProgramResult r = Play({"--size", "160x120", "--seconds", "1"}, {{"SDL_AUDIODRIVER", "alsa"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // ALSA's own lines ("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'") stay away.
  EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
  EXPECT_NE(
      r.err.find(
          "ravlo-play: playing the demo track, because no capture device was found (audio driver: alsa)"),
      std::string::npos)
      << r.err;
}

// A palette that strobes black and white on every frame: the flash guard softens it unless
// --no-flash-guard or the settings key turn the guard off.
TEST_F(PlayerTest, TheFlashGuardSoftensAStrobeUnlessTurnedOff) {
  WriteStrobeScripts(folder_, false);
  const std::vector<std::string> base = {
      "--scripts", folder_.File("scripts"), "--size", "160x120", "--fps", "30", "--seconds", "3"};
  ProgramResult on = Play(base);
  ASSERT_EQ(on.status, 0) << on.err << on.out;
  EXPECT_TRUE(HasLine(on, "flash guard on")) << on.out;
  EXPECT_GT(LoggedCount(on, "softened frames"), 10) << on.out;
  EXPECT_NE(ReadFile(folder_.File("ravlo/ravlo.ini")).find("Flash Guard (True-False)=True"),
            std::string::npos);
  std::vector<std::string> args = base;
  args.push_back("--no-flash-guard");
  ProgramResult off = Play(args);
  EXPECT_TRUE(HasLine(off, "flash guard off")) << off.out;
  EXPECT_EQ(LoggedCount(off, "softened frames"), 0) << off.out;
  SetIniValue(folder_.File("ravlo/ravlo.ini"), "ravlo-host", "Flash Guard (True-False)", "False");
  ProgramResult keyed = Play(base);
  EXPECT_TRUE(HasLine(keyed, "flash guard off")) << keyed.out;
}
