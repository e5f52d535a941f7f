// The player tests' common ground: a private Xvfb, the skip when ravlo-play or Xvfb is missing,
// and ravlo-play run with its log read back as lines.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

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

// Every player test starts its own display and folder, and skips (saying why) where ravlo-play
// is not built or Xvfb cannot start. The runs are bounded only by RunProgram's kill, which
// guards against a hang and is no measure of speed.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // ravlo-play with --log and the shipped scripts unless args give --scripts; its settings and
  // marks live in the folder's config home.
  ProgramResult Play(const std::vector<std::string>& args,
                     std::vector<std::pair<std::string, std::string>> env = {});
  // A settings file whose holds and fades are all one second, the shortest the module allows.
  std::string FastSettings();

  std::unique_ptr<VirtualDisplay> display_;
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
