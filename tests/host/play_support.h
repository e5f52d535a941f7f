// The player tests' common ground: a private Xvfb, the skip when ravlo-play or Xvfb is missing,
// and ravlo-play run with its log read back as lines.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host_test_support.h"

// A private Xvfb, on the display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  const std::string& Name() const { return display_; }

 private:
  pid_t server_ = -1;
  std::string display_;
};

// A ravlo-play that a test follows while it runs: the log so far, and a way to end the run.
struct RunningPlayer {
  pid_t pid = -1;
  std::string out;  // the log lines so far, each with its newline
  bool stopped = false;
  void Stop();  // asks the player to quit, as closing its window would
};

// Called with each log line as it comes; the test waits on these lines, never on the clock.
using LogFollower = std::function<void(const std::string& line, RunningPlayer* player)>;

// Every player test starts its own display and folder, and skips (saying why) where ravlo-play
// is not built or Xvfb cannot start. The player runs on its frame clock, so its --seconds and
// --events count frames however slow the machine is; a run is bounded only by a guard against a
// hang, which fails the test saying so and is no measure of speed.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // ravlo-play with --log, --frame-clock and the shipped scripts unless args give --scripts; its
  // settings and marks live in the folder's config home.
  ProgramResult Play(const std::vector<std::string>& args,
                     std::vector<std::pair<std::string, std::string>> env = {},
                     const LogFollower& follow = nullptr);
  // A settings file whose holds and fades are all one second, the shortest the module allows.
  std::string FastSettings();

  std::unique_ptr<VirtualDisplay> display_;
  // Set: Play gives no --scripts of its own, so that the run chooses its scripts as a user's does.
  bool ownScripts_ = false;
  TemporaryFolder folder_;
};

bool HasLine(const ProgramResult& r, const std::string& line);
// The number after "NAME " on the log line that starts with it; -1 when there is none.
long long LoggedCount(const ProgramResult& r, const std::string& name);
// The value of a kind ("move", "color", "waveform", "particle") on each "scripts:" line.
std::vector<std::string> ScriptsOfKind(const ProgramResult& r, const std::string& kind);
// The same, only on the lines after the first line that starts with after.
std::vector<std::string> ScriptsOfKindAfter(const ProgramResult& r, const std::string& kind,
                                            const std::string& after);
// The value on the last "scripts:" line before the first line that starts with marker.
std::string ScriptsOfKindBefore(const ProgramResult& r, const std::string& kind,
                                const std::string& marker);
