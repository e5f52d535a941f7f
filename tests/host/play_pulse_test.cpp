// ravlo-play against a real PulseAudio server of the test's own, in a temporary runtime folder:
// the monitor of a null sink is listed and visualised while paplay plays a tone into the sink, a
// source that goes away mid-run falls back to silence, a server with no sink and no source (which
// made SDL's audio start crash) leaves the player running with the demo track, and a player
// whose last sink goes away lives on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host/common/host_files.h"
#include "host/common/settings_file.h"
#include "play_support.h"

namespace {

// What a private server holds: nothing, a null sink (whose monitor is the source "Monitor of Null
// Output") that the test may take away, that sink with a spare one beside it (which takes over
// the streams of the test's sink when it goes), or the sink with a null source beside it, which
// stays when the sink goes and whose changes SDL hears of.
enum class PulseDevices { kNone, kNullSink, kNullSinkAndSpare, kNullSinkAndSource };

// A private PulseAudio server on a socket in its own folder. Started() is false where it cannot
// start.
class PrivatePulseAudio {
 public:
  PrivatePulseAudio(const std::string& folder, PulseDevices devices) : folder_(folder) {
    bool nullSink = devices != PulseDevices::kNone;
    std::string pulseaudio = FindProgram("pulseaudio");
    pactl_ = FindProgram("pactl");
    if (pulseaudio.empty() || pactl_.empty()) return;
    server_ = fork();
    if (server_ == 0) {
      setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
      setenv("HOME", folder.c_str(), 1);
      std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + Socket();
      freopen((folder + "/pulseaudio.log").c_str(), "w", stderr);
      // Without a sink no module but the protocol is loaded: no sink and no source at all.
      const char* spare =
          devices == PulseDevices::kNullSinkAndSpare
              ? "module-null-sink sink_name=ravlo_spare sink_properties=device.description=Spare"
          : devices == PulseDevices::kNullSinkAndSource
              ? "module-null-source source_name=ravlo_source"
              : nullptr;
      execl(pulseaudio.c_str(), "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
            "--use-pid-file=no", "-L", native.c_str(), spare != nullptr ? "-L" : spare, spare,
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once pactl reaches it; a server that cannot start is given up on after 10 s.
    for (int i = 0; i < 100 && !started_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      started_ = Control({"info"}).status == 0;
    }
    if (started_ && nullSink) {
      ProgramResult loaded = Control({"load-module", "module-null-sink", "sink_name=ravlo_test"});
      sinkModule_ = Lines(loaded.out).empty() ? "" : Lines(loaded.out)[0];
      started_ = loaded.status == 0 && Control({"set-default-sink", "ravlo_test"}).status == 0;
    }
  }
  ~PrivatePulseAudio() { Stop(); }
  // Ends the server, and with it every device it had.
  void Stop() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    server_ = -1;
  }
  bool Started() const { return started_; }
  std::string Socket() const { return folder_ + "/native"; }
  std::vector<std::pair<std::string, std::string>> ClientEnvironment() const {
    return {{"PULSE_SERVER", "unix:" + Socket()}, {"SDL_AUDIODRIVER", "pulseaudio"}};
  }
  ProgramResult Control(std::vector<std::string> command) const {
    command.insert(command.begin(), pactl_);
    return RunProgram(command, "", {{"PULSE_SERVER", "unix:" + Socket()}}, 120);
  }
  // The command that takes the test's null sink away (not the spare).
  std::vector<std::string> RemoveSink() const { return {pactl_, "unload-module", sinkModule_}; }
  // The command that brings a sink of the same name (and so the same monitor) back.
  std::vector<std::string> AddSinkAgain() const {
    return {pactl_, "load-module", "module-null-sink", "sink_name=ravlo_test"};
  }
  // The command that changes the null source beside the sink (its volume).
  std::vector<std::string> ChangeSource() const {
    return {pactl_, "set-source-volume", "ravlo_source", "50%"};
  }
  std::string Log() const { return ReadFile(folder_ + "/pulseaudio.log"); }

 private:
  std::string folder_, pactl_, sinkModule_;
  pid_t server_ = -1;
  bool started_ = false;
};

// Runs commands one after the other in a child process, while the test follows the player.
pid_t Later(const std::vector<std::vector<std::string>>& commands,
            std::vector<std::pair<std::string, std::string>> env) {
  pid_t child = fork();
  if (child == 0) {
    for (const std::vector<std::string>& argv : commands) RunProgram(argv, "", env, 120);
    _exit(0);
  }
  return child;
}

class PulsePlayerTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    if (IsSkipped()) return;
    runtime_ = std::make_unique<TemporaryFolder>();
  }
  std::unique_ptr<TemporaryFolder> runtime_;
};

}  // namespace

TEST_F(PulsePlayerTest, MonitorIsListedVisualisedAndMayGoAway) {
  PrivatePulseAudio pulse(runtime_->path, PulseDevices::kNullSinkAndSpare);
  if (!pulse.Started()) GTEST_SKIP() << "PulseAudio cannot start here: " << pulse.Log();
  std::string paplay = FindProgram("paplay");
  ASSERT_FALSE(paplay.empty());
  std::vector<std::string> list = {RAVLO_PLAY_PATH, "--list-devices"};
  ProgramResult devices = RunProgram(list, folder_.path, pulse.ClientEnvironment());
  ASSERT_EQ(devices.status, 0) << devices.err;
  EXPECT_NE(devices.out.find("Monitor of Null Output  [ravlo_test.monitor]"), std::string::npos)
      << devices.out;

  const std::vector<std::string> monitor = {"--size", "160x120", "--device",
                                            "Monitor of Null Output"};
  std::vector<std::string> quiet = monitor;
  quiet.insert(quiet.end(), {"--seconds", "6"});
  ProgramResult silence = Play(quiet, pulse.ClientEnvironment());
  ASSERT_EQ(silence.status, 0) << silence.err;
  // Five seconds of silence from a capture source are pointed out.
  EXPECT_TRUE(HasLine(silence,
                      "action: no sound from \"Monitor of Null Output\" for 5 seconds: is anything "
                      "playing? (I picks another source)"))
      << silence.out;
  EXPECT_EQ(
      silence.err.rfind("ravlo-play: visualising capture device \"Monitor of Null Output\"", 0), 0u)
      << silence.err;
  EXPECT_EQ(LoggedCount(silence, "heard peak"), 0) << silence.out;

  // Once the player runs, a loud tone into the sink; once the tone has played, the sink goes
  // away; once the player has said so, the run ends.
  WriteTestWav(folder_.File("tone.wav"), 2.5, 44100, "", "");
  auto env = pulse.ClientEnvironment();
  pid_t toneThenRemoval = -1;
  auto follow = [&](const std::string& line, RunningPlayer* player) {
    if (toneThenRemoval < 0 && line.rfind("scripts: ", 0) == 0)
      toneThenRemoval =
          Later({{paplay, "-d", "ravlo_test", folder_.File("tone.wav")}, pulse.RemoveSink()}, env);
    if (line == "audio: the capture device went away; going on with silence") player->Stop();
  };
  std::vector<std::string> loud = monitor;
  loud.insert(loud.end(), {"--seconds", "100000"});
  ProgramResult tone = Play(loud, env, follow);
  if (toneThenRemoval > 0) waitpid(toneThenRemoval, nullptr, 0);
  ASSERT_EQ(tone.status, 0) << tone.err;
  EXPECT_GE(LoggedCount(tone, "heard peak"), 20) << tone.out;
  EXPECT_TRUE(HasLine(tone, "audio: the capture device went away; going on with silence"))
      << tone.out;
  EXPECT_TRUE(HasLine(tone, "window shows frame: yes")) << tone.out;
}

// A server with no sink and no source answers SDL's question for its defaults with no names,
// which SDL 2.26 copies with strlen and crashed on in its audio start. The player starts: it
// says there is no capture device and plays the demo track without sound.
TEST_F(PulsePlayerTest, ServerWithoutDevicesLeavesTheDemoTrack) {
  PrivatePulseAudio pulse(runtime_->path, PulseDevices::kNone);
  if (!pulse.Started()) GTEST_SKIP() << "PulseAudio cannot start here: " << pulse.Log();
  ProgramResult r = Play({"--size", "160x120", "--seconds", "1.5"}, pulse.ClientEnvironment());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("ravlo-play: playing the demo track, because no capture device was found "
                       "(audio driver: pulseaudio) (without sound: no sound device: "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("SDL's audio start crashes"), std::string::npos) << r.err;
  EXPECT_GE(LoggedCount(r, "frames"), 5) << r.out;
  std::vector<std::string> list = {RAVLO_PLAY_PATH, "--list-devices"};
  ProgramResult devices = RunProgram(list, folder_.path, pulse.ClientEnvironment());
  EXPECT_EQ(devices.status, 0);
  EXPECT_EQ(devices.out, "");
  EXPECT_NE(devices.err.find("no capture device"), std::string::npos) << devices.err;
}

// A sound server that takes the connection and never answers holds SDL's audio start up: after
// its trial time the player says so and goes on with the demo track without sound.
TEST_F(PulsePlayerTest, AServerThatNeverAnswersLeavesTheDemoTrack) {
  const std::string socketPath = runtime_->path + "/silent";
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 4), 0);  // connections wait in the queue, never accepted
  ProgramResult r =
      Play({"--size", "160x120", "--seconds", "1"},
           {{"PULSE_SERVER", "unix:" + socketPath}, {"SDL_AUDIODRIVER", "pulseaudio"}});
  close(listening);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("ravlo-play: SDL's audio start crashes or hangs with this sound server; "
                       "going on without sound"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ravlo-play: playing the demo track, because SDL's audio start crashes"),
            std::string::npos)
      << r.err;
  EXPECT_GE(LoggedCount(r, "frames"), 2) << r.out;
}

// The sound device a song plays through goes away mid-song: the player says so and goes on with
// the song on the clock, to its end, instead of waiting for a device that is gone. The device goes
// with its whole server, once the player runs (TheLastSinkGoingAwayMidSongIsSurvived below
// unloads the sink from a server that stays). The song then still has most of its six seconds to
// go, which the run must last on the real clock after the player has said the device went away.
TEST_F(PulsePlayerTest, ASinkThatGoesAwayLeavesTheSongOnTheClock) {
  PrivatePulseAudio pulse(runtime_->path, PulseDevices::kNullSink);
  if (!pulse.Started()) GTEST_SKIP() << "PulseAudio cannot start here: " << pulse.Log();
  WriteTestWav(folder_.File("song.wav"), 6.0, 44100, "", "");
  bool removed = false;
  std::chrono::steady_clock::time_point wentAway;
  auto follow = [&](const std::string& line, RunningPlayer*) {
    if (!removed && line.rfind("scripts: ", 0) == 0) {
      pulse.Stop();
      removed = true;
    }
    if (line == "audio: the sound device went away; going on without sound")
      wentAway = std::chrono::steady_clock::now();
  };
  ProgramResult r = Play({"--size", "160x120", "--seconds", "100000", "--audio", "song.wav"},
                         pulse.ClientEnvironment(), follow);
  double afterLoss =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wentAway).count();
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(HasLine(r, "audio: the sound device went away; going on without sound")) << r.out;
  // It went on well past the moment the device went, and drew all along.
  EXPECT_GE(afterLoss, 1.0) << r.out;
  EXPECT_GE(LoggedCount(r, "frames"), 2) << r.out;
}

// The last sink goes away while a song plays through it, and then the source that is left
// changes. SDL 2.26's device-watching thread asks the server for its defaults on such a change;
// with no sink left there is no default sink name, which SDL copied with strlen and crashed the
// player on (at once, every time; when the sink's own last changes came just before it went, only
// now and then). The player must say the device went away and go on drawing the song on the
// clock until it is asked to quit.
TEST_F(PulsePlayerTest, TheLastSinkGoingAwayMidSongIsSurvived) {
  PrivatePulseAudio pulse(runtime_->path, PulseDevices::kNullSinkAndSource);
  if (!pulse.Started()) GTEST_SKIP() << "PulseAudio cannot start here: " << pulse.Log();
  WriteTestWav(folder_.File("song.wav"), 6.0, 44100, "", "");
  auto env = pulse.ClientEnvironment();
  pid_t removal = -1;
  bool removed = false;
  int movesAfter = 0;
  auto follow = [&](const std::string& line, RunningPlayer* player) {
    bool moved = line.rfind("scripts: ", 0) == 0;
    if (removal < 0 && moved) removal = Later({pulse.RemoveSink(), pulse.ChangeSource()}, env);
    if (removal > 0 && !removed) removed = waitpid(removal, nullptr, WNOHANG) == removal;
    // A second of frames after the change, told by the fast holds, then the run ends.
    if (removed && moved && ++movesAfter == 2) player->Stop();
  };
  ProgramResult r = Play({"--size", "160x120", "--seconds", "100000", "--audio", "song.wav",
                          "--settings", FastSettings()},
                         env, follow);
  if (removal > 0 && !removed) waitpid(removal, nullptr, 0);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HasLine(r, "audio: the sound device went away; going on without sound")) << r.out;
  EXPECT_EQ(movesAfter, 2) << r.out;
  EXPECT_GE(LoggedCount(r, "frames"), 2) << r.out;
}

// How long the player may take to end after its window closes. Built with the sanitizers, its exit
// also runs the leak check over the whole heap, which takes most of a second on a loaded machine.
#ifdef __SANITIZE_ADDRESS__
constexpr double kLongestExitSeconds = 2.0;
#else
constexpr double kLongestExitSeconds = 0.3;
#endif

// The process ends at once when its window closes, with a song playing through the server (whose
// device SDL takes most of a second to close).
TEST_F(PulsePlayerTest, TheProcessEndsAtOnceWhenTheWindowCloses) {
  PrivatePulseAudio pulse(runtime_->path, PulseDevices::kNullSink);
  if (!pulse.Started()) GTEST_SKIP() << "PulseAudio cannot start here: " << pulse.Log();
  WriteTestWav(folder_.File("song.wav"), 6.0, 44100, "", "");
  std::chrono::steady_clock::time_point closed;
  auto follow = [&](const std::string& line, RunningPlayer*) {
    if (line.rfind("window shows frame: ", 0) == 0) closed = std::chrono::steady_clock::now();
  };
  ProgramResult r = Play({"--size", "160x120", "--audio", "song.wav", "--events", "1:quit"},
                         pulse.ClientEnvironment(), follow);
  double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(after, kLongestExitSeconds) << r.out;
}

// A capture source that goes away and comes back under the same name is heard again: the player
// says it went and that it is back, and a tone played after its return reaches the picture. The
// time from the source's return to the player's hearing of it is printed for the record.
TEST_F(PulsePlayerTest, ACaptureSourceThatComesBackIsHeardAgain) {
  PrivatePulseAudio pulse(runtime_->path, PulseDevices::kNullSinkAndSpare);
  if (!pulse.Started()) GTEST_SKIP() << "PulseAudio cannot start here: " << pulse.Log();
  std::string paplay = FindProgram("paplay");
  ASSERT_FALSE(paplay.empty());
  WriteTestWav(folder_.File("tone.wav"), 1.5, 44100, "", "");
  auto env = pulse.ClientEnvironment();
  pid_t removal = -1, tone = -1;
  bool toneDone = false;
  std::chrono::steady_clock::time_point returned, found;
  auto follow = [&](const std::string& line, RunningPlayer* player) {
    if (removal < 0 && line.rfind("scripts: ", 0) == 0) removal = Later({pulse.RemoveSink()}, env);
    if (line == "audio: the capture device went away; going on with silence") {
      ProgramResult added = RunProgram(pulse.AddSinkAgain(), "", env, 60);
      returned = std::chrono::steady_clock::now();
      EXPECT_EQ(added.status, 0) << added.err;
    }
    if (line.rfind("audio: the capture device is back: ", 0) == 0) {
      found = std::chrono::steady_clock::now();
      tone = Later({{paplay, "-d", "ravlo_test", folder_.File("tone.wav")}}, env);
    }
    if (tone > 0 && !toneDone && line.rfind("scripts: ", 0) == 0)
      toneDone = waitpid(tone, nullptr, WNOHANG) == tone;
    if (toneDone) player->Stop();
  };
  ProgramResult r = Play({"--size", "160x120", "--seconds", "100000", "--settings", FastSettings(),
                          "--device", "Monitor of Null Output"},
                         env, follow);
  if (removal > 0) waitpid(removal, nullptr, 0);
  if (tone > 0 && !toneDone) waitpid(tone, nullptr, 0);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HasLine(r, "audio: the capture device went away; going on with silence")) << r.out;
  EXPECT_TRUE(HasLine(r, "audio: the capture device is back: \"Monitor of Null Output\"")) << r.out;
  EXPECT_TRUE(HasLine(r, "action: the capture device is back: \"Monitor of Null Output\""))
      << r.out;
  EXPECT_GE(LoggedCount(r, "heard peak"), 20) << r.out;
  std::printf("reconnect time: %.3f s\n", std::chrono::duration<double>(found - returned).count());
}

// The sound server itself ends and starts again: the source is found on the new server.
TEST_F(PulsePlayerTest, ACaptureSourceIsFoundAgainOnARestartedServer) {
  auto pulse = std::make_unique<PrivatePulseAudio>(runtime_->path, PulseDevices::kNullSink);
  if (!pulse->Started()) GTEST_SKIP() << "PulseAudio cannot start here: " << pulse->Log();
  auto env = pulse->ClientEnvironment();
  bool stopped = false;
  auto follow = [&](const std::string& line, RunningPlayer* player) {
    if (!stopped && line.rfind("scripts: ", 0) == 0) {
      pulse->Stop();
      stopped = true;
    }
    if (line == "audio: the capture device went away; going on with silence")
      pulse = std::make_unique<PrivatePulseAudio>(runtime_->path, PulseDevices::kNullSink);
    if (line.rfind("audio: the capture device is back: ", 0) == 0) player->Stop();
  };
  ProgramResult r = Play(
      {"--size", "160x120", "--seconds", "30", "--device", "Monitor of Null Output"}, env, follow);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(HasLine(r, "audio: the capture device went away; going on with silence")) << r.out;
  EXPECT_TRUE(HasLine(r, "audio: the capture device is back: \"Monitor of Null Output\"")) << r.out;
}

// Choosing the source: --device takes PulseAudio's name, a name in any case, or the start of one
// (and says which names a start shared by several begins); --list-devices shows PulseAudio's
// names and marks the default; the start line names the device opened, the default one too; key
// I moves on to the next source, which the next run listens to again.
TEST_F(PulsePlayerTest, CaptureSourcesAreChosenByAnyOfTheirNames) {
  PrivatePulseAudio pulse(runtime_->path, PulseDevices::kNullSinkAndSpare);
  if (!pulse.Started()) GTEST_SKIP() << "PulseAudio cannot start here: " << pulse.Log();
  ASSERT_EQ(pulse.Control({"set-default-source", "ravlo_test.monitor"}).status, 0);
  auto env = pulse.ClientEnvironment();
  ProgramResult devices = RunProgram({RAVLO_PLAY_PATH, "--list-devices"}, folder_.path, env);
  ASSERT_EQ(devices.status, 0) << devices.err;
  EXPECT_NE(devices.out.find("Monitor of Null Output  [ravlo_test.monitor] (default)\n"),
            std::string::npos)
      << devices.out;
  EXPECT_NE(devices.out.find("Monitor of Spare  [ravlo_spare.monitor]\n"), std::string::npos)
      << devices.out;
  const std::pair<const char*, const char*> named[] = {
      {"ravlo_spare.monitor", "Monitor of Spare"},
      {"monitor of null output", "Monitor of Null Output"},
      {"monitor of s", "Monitor of Spare"},
      {"ravlo_t", "Monitor of Null Output"},
      {"", "Monitor of Null Output"}};  // no --device: the default, named
  for (const auto& [given, opened] : named) {
    std::vector<std::string> args = {"--size", "160x120", "--seconds", "0.3"};
    if (*given != '\0') args.insert(args.end(), {"--device", given});
    ProgramResult r = Play(args, env);
    ASSERT_EQ(r.status, 0) << given << r.err;
    EXPECT_EQ(
        r.err.rfind("ravlo-play: visualising capture device \"" + std::string(opened) + "\"", 0),
        0u)
        << given << "\n"
        << r.err;
  }
  ProgramResult shared = Play({"--device", "Monitor of"}, env);
  EXPECT_NE(shared.status, 0);
  EXPECT_NE(shared.err.find("\"Monitor of\" begins the names of 2 capture devices: "),
            std::string::npos)
      << shared.err;
  for (const char* name : {"\"Monitor of Null Output\"", "\"Monitor of Spare\""})
    EXPECT_NE(shared.err.find(name), std::string::npos) << shared.err;

  ProgramResult cycled =
      Play({"--size", "160x120", "--seconds", "1.5", "--events", "0.5:key=i"}, env);
  ASSERT_EQ(cycled.status, 0) << cycled.err;
  EXPECT_TRUE(HasLine(cycled, "action: capture source: Monitor of Spare")) << cycled.out;
  ProgramResult next = Play({"--size", "160x120", "--seconds", "0.3"}, env);
  EXPECT_EQ(next.err.rfind("ravlo-play: visualising capture device \"Monitor of Spare\"", 0), 0u)
      << next.err;
}

namespace {

// A private D-Bus session bus on a socket in the given folder; Address() is empty where it
// cannot start.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const std::string& folder) {
    std::string daemon = FindProgram("dbus-daemon");
    if (daemon.empty()) return;
    address_ = "unix:path=" + folder + "/bus";
    std::string listen = "--address=" + address_;
    daemon_ = fork();
    if (daemon_ == 0) {
      execl(daemon.c_str(), "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !FileExists(folder + "/bus"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!FileExists(folder + "/bus")) address_.clear();
  }
  ~PrivateSessionBus() {
    for (pid_t p : players_) kill(p, SIGTERM);
    for (pid_t p : players_) waitpid(p, nullptr, 0);
    if (daemon_ > 0) kill(daemon_, SIGTERM);
    if (daemon_ > 0) waitpid(daemon_, nullptr, 0);
  }
  const std::string& Address() const { return address_; }
  // A desktop player on the bus, once it owns its name.
  bool StartPlayer(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t p = fork();
    if (p == 0) {
      dup2(fds[1], STDOUT_FILENO);
      setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
      std::vector<std::string> argv = {RAVLO_FAKE_PLAYER_PATH};
      argv.insert(argv.end(), args.begin(), args.end());
      ExecProgram(argv, "", {});
    }
    close(fds[1]);
    players_.push_back(p);
    char ready[6] = {};
    bool owned = read(fds[0], ready, 5) == 5 && std::string(ready) == "ready";
    close(fds[0]);
    return owned;
  }

 private:
  std::string address_;
  pid_t daemon_ = -1;
  std::vector<pid_t> players_;
};

}  // namespace

// With a capture source, the song's title and artist are those the desktop's player says it
// plays (the one playing, or the one named by --follow-player), so that the module's title shows
// what the desktop plays.
TEST_F(PulsePlayerTest, TheDesktopPlayersSongIsTheTitle) {
  if (std::string(RAVLO_FAKE_PLAYER_PATH).empty()) GTEST_SKIP() << "no fake player built";
  PrivatePulseAudio pulse(runtime_->path, PulseDevices::kNullSink);
  if (!pulse.Started()) GTEST_SKIP() << "PulseAudio cannot start here: " << pulse.Log();
  PrivateSessionBus bus(runtime_->path);
  if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon cannot start here";
  ASSERT_TRUE(bus.StartPlayer({"quiet", "Paused", "Old Band", "Old Song"}));
  ASSERT_TRUE(bus.StartPlayer({"tunes", "Playing", "Band", "Song"}));
  auto env = pulse.ClientEnvironment();
  env.push_back({"DBUS_SESSION_BUS_ADDRESS", bus.Address()});
  ProgramResult playing = Play({"--size", "160x120", "--seconds", "2"}, env);
  ASSERT_EQ(playing.status, 0) << playing.err;
  EXPECT_TRUE(HasLine(playing, "titles: Band - Song (org.mpris.MediaPlayer2.tunes)"))
      << playing.out;
  ProgramResult named =
      Play({"--size", "160x120", "--seconds", "2", "--follow-player", "QUIET"}, env);
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(HasLine(named, "titles: Old Band - Old Song (org.mpris.MediaPlayer2.quiet)"))
      << named.out;
}

// The "no sound" hint is about a source that is there: while the source is gone the window says
// that it went, and once it is back (or another is chosen) it has five seconds of its own before
// its silence is pointed out, so that the hint does not replace the news that it was found.
TEST_F(PulsePlayerTest, TheNoSoundHintCountsOnlyTheTimeTheSourceIsThere) {
  PrivatePulseAudio pulse(runtime_->path, PulseDevices::kNullSink);
  if (!pulse.Started()) GTEST_SKIP() << "PulseAudio cannot start here: " << pulse.Log();
  auto env = pulse.ClientEnvironment();
  pid_t removal = -1;
  int keys = 0;
  auto follow = [&](const std::string& line, RunningPlayer* player) {
    if (removal < 0 && line.rfind("scripts: ", 0) == 0) removal = Later({pulse.RemoveSink()}, env);
    // The first key comes at 7 s, when the source has been gone for longer than the hint waits.
    if (line == "key: H" && ++keys == 1) {
      ProgramResult added = RunProgram(pulse.AddSinkAgain(), "", env, 60);
      EXPECT_EQ(added.status, 0) << added.err;
    }
    if (line.rfind("action: no sound from ", 0) == 0) player->Stop();
  };
  ProgramResult r = Play({"--size", "160x120", "--seconds", "30", "--device",
                          "Monitor of Null Output", "--events", "7:key=h,11.5:key=h"},
                         env, follow);
  if (removal > 0) waitpid(removal, nullptr, 0);
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t lost = r.out.find("\naudio: the capture device went away");
  const size_t back = r.out.find("\naudio: the capture device is back: ");
  const size_t hint =
      r.out.find("\naction: no sound from \"Monitor of Null Output\" for 5 seconds");
  ASSERT_NE(lost, std::string::npos) << r.out;
  ASSERT_NE(back, std::string::npos) << r.out;
  ASSERT_NE(hint, std::string::npos) << r.out;
  EXPECT_GT(hint, back) << "hinted at silence while the source was gone:\n" << r.out;
  EXPECT_GT(hint, r.out.rfind("\nkey: H")) << "hinted before the found source was 5 s silent:\n"
                                           << r.out;
}
