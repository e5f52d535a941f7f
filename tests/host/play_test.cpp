// ravlo-play under a virtual X server: it opens its window, renders into it, reacts to a click
// and a resize, and quits on its own after --seconds, at the end of its song, or on Esc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "host/common/host_files.h"
#include "host/common/settings_file.h"
#include "play_support.h"

TEST_F(PlayerTest, RendersIntoTheWindowReactsAndQuitsAfterItsTime) {
  ProgramResult r =
      Play({"--size", "320x240", "--seconds", "2.5", "--events", "0.6:click,1.0:resize=200x150"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(HasLine(r, "frame size 320x240")) << r.out;
  EXPECT_TRUE(HasLine(r, "click")) << r.out;
  EXPECT_TRUE(HasLine(r, "frame size 200x150")) << r.out;
  EXPECT_TRUE(HasLine(r, "window shows frame: yes")) << r.out;
  EXPECT_GE(LoggedCount(r, "frames"), 10) << r.out;
  EXPECT_TRUE(FileExists(folder_.File("ravlo/ravlo.ini")));
}

// F goes to full screen (the whole virtual screen); Esc quits a run that would otherwise go on
// far beyond the test's guard.
TEST_F(PlayerTest, KeysToggleFullScreenAndQuit) {
  ProgramResult r =
      Play({"--size", "320x240", "--seconds", "100000", "--events", "0.5:key=f,1.5:key=escape"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(HasLine(r, "frame size 800x600")) << r.out;
  EXPECT_TRUE(HasLine(r, "key: Escape")) << r.out;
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
  EXPECT_NE(
      r.err.find(
          "ravlo-play: playing the demo track, because no capture device was found (audio driver: alsa)"),
      std::string::npos)
      << r.err;
}
