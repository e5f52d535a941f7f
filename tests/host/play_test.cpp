// ravlo-play under a virtual X server: it opens its window, renders into it, reacts to a click
// and a resize, and quits on its own after --seconds or at the end of its song.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "host/common/host_files.h"
#include "host/common/settings_file.h"
#include "host_test_support.h"

namespace {

// A private Xvfb, on the display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = fork();
    if (server_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }
  const std::string& Name() const { return display_; }

 private:
  pid_t server_ = -1;
  std::string display_;
};

struct TimedRun {
  ProgramResult result;
  double seconds;
};

TimedRun Play(const VirtualDisplay& display, const TemporaryFolder& folder,
              const std::vector<std::string>& args) {
  std::vector<std::string> argv = {RAVLO_PLAY_PATH, "--scripts", RAVLO_SOURCE_DIR, "--log"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto start = std::chrono::steady_clock::now();
  ProgramResult r = RunProgram(argv, folder.path,
                               {{"DISPLAY", display.Name()}, {"SDL_AUDIODRIVER", "dummy"},
                                {"SDL_VIDEODRIVER", "x11"}, {"XDG_CONFIG_HOME", folder.path}},
                               60);
  return {r, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

bool Has(const ProgramResult& r, const std::string& line) {
  for (const std::string& l : Lines(r.out))
    if (l == line) return true;
  return false;
}

long long FrameCount(const ProgramResult& r) {
  for (const std::string& l : Lines(r.out))
    if (l.rfind("frames ", 0) == 0) return std::atoll(l.c_str() + 7);
  return -1;
}

}  // namespace

TEST(Play, RendersIntoTheWindowReactsAndQuitsAfterItsTime) {
  if (std::string(RAVLO_PLAY_PATH).empty()) GTEST_SKIP() << "ravlo-play is not built";
  VirtualDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "Xvfb is not available";
  TemporaryFolder folder;
  TimedRun run = Play(display, folder, {"--size", "320x240", "--seconds", "2.5", "--events",
                                        "0.6:click,1.0:resize=200x150"});
  ASSERT_EQ(run.result.status, 0) << run.result.err << run.result.out;
  EXPECT_TRUE(Has(run.result, "frame size 320x240")) << run.result.out;
  EXPECT_TRUE(Has(run.result, "click")) << run.result.out;
  EXPECT_TRUE(Has(run.result, "frame size 200x150")) << run.result.out;
  EXPECT_TRUE(Has(run.result, "window shows frame: yes")) << run.result.out;
  EXPECT_GE(FrameCount(run.result), 10) << run.result.out;
  EXPECT_GE(run.seconds, 2.5);
  EXPECT_LT(run.seconds, 30.0);
  EXPECT_TRUE(FileExists(folder.File("ravlo/ravlo.ini")));
}

// F goes to full screen (the whole virtual screen), Esc quits long before the time is up.
TEST(Play, KeysToggleFullScreenAndQuit) {
  if (std::string(RAVLO_PLAY_PATH).empty()) GTEST_SKIP() << "ravlo-play is not built";
  VirtualDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "Xvfb is not available";
  TemporaryFolder folder;
  TimedRun run = Play(display, folder, {"--size", "320x240", "--seconds", "30", "--events",
                                        "0.5:key=f,1.5:key=escape"});
  ASSERT_EQ(run.result.status, 0) << run.result.err << run.result.out;
  EXPECT_TRUE(Has(run.result, "frame size 800x600")) << run.result.out;
  EXPECT_LT(run.seconds, 15.0);
}

TEST(Play, PlaysAFileToItsEnd) {
  if (std::string(RAVLO_PLAY_PATH).empty()) GTEST_SKIP() << "ravlo-play is not built";
  VirtualDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "Xvfb is not available";
  TemporaryFolder folder;
  WriteTestWav(folder.File("short.wav"), 1.0, 44100, "", "");
  TimedRun run = Play(display, folder, {"--size", "160x120", "--seconds", "20", "--audio", "short.wav"});
  ASSERT_EQ(run.result.status, 0) << run.result.err << run.result.out;
  EXPECT_NE(run.result.out.find("audio: playing " + folder.File("short.wav")), std::string::npos) << run.result.out;
  EXPECT_LT(run.seconds, 10.0);
  EXPECT_GE(FrameCount(run.result), 5) << run.result.out;
}

// Scripted events run in time order, whatever order the list gives.
TEST(Play, EventsRunInTimeOrder) {
  if (std::string(RAVLO_PLAY_PATH).empty()) GTEST_SKIP() << "ravlo-play is not built";
  VirtualDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "Xvfb is not available";
  TemporaryFolder folder;
  TimedRun run = Play(display, folder, {"--size", "160x120", "--seconds", "20", "--events",
                                        "0.8:quit,0.2:click"});
  ASSERT_EQ(run.result.status, 0) << run.result.err << run.result.out;
  EXPECT_TRUE(Has(run.result, "click")) << run.result.out;
  EXPECT_LT(run.seconds, 10.0);
}

TEST(Play, BadArgumentsAndMissingFilesFail) {
  if (std::string(RAVLO_PLAY_PATH).empty()) GTEST_SKIP() << "ravlo-play is not built";
  TemporaryFolder folder;
  const std::vector<std::string> cases[] = {
      {"--size", "0x5"}, {"--bogus"}, {"--seconds"}, {"--audio", folder.File("missing.wav")},
      {"--size", "16384x16384"},  // gigabytes of frame buffers
      {"--size", "99999999999x2"}, {"--fps", "30abc"}, {"--fps", "0"}, {"--seconds", "inf"},
      {"--seconds", "0x10"}, {"--events", "0.1:resize=0x0"}, {"--events", "0.1:jump"},
      {"--settings", folder.File("nodir/s.ini")}, {"--settings", folder.path}};
  for (const std::vector<std::string>& args : cases) {
    std::vector<std::string> argv = {RAVLO_PLAY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramResult r = RunProgram(argv, folder.path, {{"SDL_AUDIODRIVER", "dummy"}, {"SDL_VIDEODRIVER", "dummy"}});
    EXPECT_NE(r.status, 0) << args[0];
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("ravlo-play: ", 0), 0u) << r.err;
  }
}
