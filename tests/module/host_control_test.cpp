// The core's host interface on a running module (virtual clock, a tiny frame, a few copies of
// shipped scripts): switches show at once, a held kind keeps its script while the others rotate,
// left-out scripts are never picked, and an installed script replaces the one of its name.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "module/host_control.h"
#include "module/module_record.h"
#include "module/module_state.h"
#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 32, kHeight = 24;
constexpr uint32_t kFrameTime = 33;

class HostControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleState();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    home_ = cwd;
    for (const char* kind : {"Moves", "Color", "WaveForm", "Particle"}) {
      fs::create_directories(fs::path(folder_.path()) / kind);
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(fs::path(RAVLO_SOURCE_DIR) / kind))
        files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (size_t i = 0; i < 3 && i < files.size(); ++i)
        fs::copy_file(files[i], fs::path(folder_.path()) / kind / files[i].filename());
    }
    // Every hold and fade one second, the shortest there is, and particles started only on request.
    std::ofstream ini(folder_.File("fast.ini"));
    ini << "[ravlo]\n";
    for (const char* kind : {"Movemap", "Colormap", "Waveform", "Particle"})
      ini << kind << " Hold Time (1/10ths of seconds)=10\n"
          << kind << " Fade Time (1/10ths of seconds)=10\n";
    ini << "Particle Chance per Frame (0-100)=0\n";
    ini.close();
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    PlatformUseVirtualClock(1000);
    record_ = QueryModule();
    record_->StartModule();
    record_->ReadSettings(folder_.File("fast.ini").c_str());
    frame_.assign(kWidth * kHeight, 0);
  }
  void TearDown() override {
    ResetModuleState();
    EXPECT_EQ(chdir(home_.c_str()), 0);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      record_->RenderFrame(frame_.data(), kWidth, kHeight, kWidth, nullptr);
      PlatformAdvanceVirtualTick(kFrameTime);
    }
  }
  // The current script of the kind after each of n frames.
  std::vector<const Script*> Watch(ScriptKind kind, int n) {
    std::vector<const Script*> seen;
    for (int i = 0; i < n; ++i) {
      Frames(1);
      seen.push_back(HostCurrentScript(kind));
    }
    return seen;
  }
  static size_t Distinct(const std::vector<const Script*>& scripts) {
    return std::set<const Script*>(scripts.begin(), scripts.end()).size();
  }

  TempFolder folder_;
  std::string home_;
  ModuleRecord* record_ = nullptr;
  std::vector<uint32_t> frame_;
};

// Color, waveform and particle switch before the next frame; a move switch waits for its map,
// which the module fills in slices, and then takes over.
TEST_F(HostControlTest, SwitchesShowOnTheNextFrame) {
  Frames(120);  // past the splash and the first fades
  for (ScriptKind kind : {ScriptKind::Color, ScriptKind::Waveform, ScriptKind::Particle}) {
    const Script* before = HostCurrentScript(kind);
    ASSERT_TRUE(HostSwitchScript(kind, nullptr, false));
    const Script* asked = HostCurrentScript(kind);
    EXPECT_NE(asked, before) << static_cast<int>(kind);
    EXPECT_NE(asked, nullptr) << static_cast<int>(kind);
    Frames(1);
    EXPECT_EQ(HostCurrentScript(kind), asked) << static_cast<int>(kind);
  }
  Script* move = HostScriptAt(ScriptKind::Move, 0);
  if (move == HostCurrentScript(ScriptKind::Move)) move = HostScriptAt(ScriptKind::Move, 1);
  ASSERT_TRUE(HostSwitchScript(ScriptKind::Move, move, true));
  int frames = 0;
  while (HostMoveSwitchProgress() >= 0 && frames < 1000) {
    Frames(1);
    ++frames;
  }
  EXPECT_LT(frames, 1000);
  Frames(2);
  EXPECT_EQ(HostCurrentScript(ScriptKind::Move), move);
}

// A move held or switched to before the first frame or during the splash (the page's editor, a
// link or L then M before the first map is ready) still ends the splash, on the script asked for:
// the hold keeps the first map, it does not stop it.
TEST_F(HostControlTest, AMoveAskedForBeforeOrDuringTheSplashStarts) {
  struct Case {
    int framesBefore;
    bool hold, viaSwitch;
  };
  for (const Case c :
       {Case{2, true, false}, Case{2, true, true}, Case{0, false, true}, Case{0, true, true}}) {
    ResetModuleState();
    PlatformUseVirtualClock(1000);
    record_->StartModule();
    record_->ReadSettings(folder_.File("fast.ini").c_str());
    Frames(c.framesBefore);
    Script* move = HostScriptAt(ScriptKind::Move, 1);
    if (c.viaSwitch) {
      ASSERT_TRUE(HostSwitchScript(ScriptKind::Move, move, true));
    }
    if (c.hold) HostHoldKind(ScriptKind::Move, true);
    Frames(10 * 30);
    const Script* now = HostCurrentScript(ScriptKind::Move);
    EXPECT_NE(now, nullptr) << c.framesBefore << c.hold << c.viaSwitch;
    if (c.viaSwitch && c.hold) {
      EXPECT_EQ(now, move) << c.framesBefore;
    }
  }
}

// Over sixty one-second holds the held kind never changes while the others keep rotating.
TEST_F(HostControlTest, AHeldKindKeepsItsScript) {
  Frames(120);
  for (ScriptKind kind : {ScriptKind::Color, ScriptKind::Waveform, ScriptKind::Move}) {
    HostHoldKind(kind, true);
    const Script* held = HostCurrentScript(kind);
    std::vector<const Script*> seen = Watch(kind, 60 * 30);
    EXPECT_EQ(Distinct(seen), 1u) << static_cast<int>(kind);
    EXPECT_EQ(seen.back(), held) << static_cast<int>(kind);
    HostHoldKind(kind, false);
    EXPECT_GE(Distinct(Watch(kind, 10 * 30)), 2u) << static_cast<int>(kind);
  }
}

// A left-out script is never picked again while others are left; with all left out, all play.
TEST_F(HostControlTest, LeftOutScriptsAreNeverPicked) {
  Frames(60);
  Script* out = HostScriptAt(ScriptKind::Color, 0);
  HostExcludeScript(ScriptKind::Color, out, true);
  EXPECT_TRUE(HostScriptExcluded(ScriptKind::Color, out));
  HostSwitchScript(ScriptKind::Color, nullptr, true);
  std::vector<const Script*> seen = Watch(ScriptKind::Color, 60 * 30);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), out), 0);
  EXPECT_EQ(Distinct(seen), 2u);
  for (int i = 0; i < HostScriptCount(ScriptKind::Color); ++i)
    HostExcludeScript(ScriptKind::Color, HostScriptAt(ScriptKind::Color, i), true);
  EXPECT_EQ(Distinct(Watch(ScriptKind::Color, 60 * 30)), 3u);
}

// A new version of a script takes the old one's place, name and hold; the old one stays alive
// while the palette in use is still its own.
TEST_F(HostControlTest, AnInstalledScriptReplacesTheOneOfItsName) {
  Frames(60);
  Script* old = HostScriptAt(ScriptKind::Color, 1);
  std::string name = old->name;
  HostSwitchScript(ScriptKind::Color, old, true);
  HostHoldKind(ScriptKind::Color, true);
  std::ofstream(folder_.File("fresh.rcs"))
      << "(declare color (set $r $value) (set $g 0) (set $b 1))\n";
  Script* fresh = CompileScript(folder_.File("fresh.rcs").c_str());
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(HostInstallScript(ScriptKind::Color, fresh, name.c_str()), fresh);
  EXPECT_EQ(HostScriptCount(ScriptKind::Color), 3);
  EXPECT_EQ(HostFindScript(ScriptKind::Color, name.c_str()), fresh);
  EXPECT_EQ(std::string(fresh->name), name);
  EXPECT_NE(old->name, nullptr);  // still the current palette's script
  HostSwitchScript(ScriptKind::Color, fresh, true);
  std::vector<const Script*> seen = Watch(ScriptKind::Color, 10 * 30);
  EXPECT_EQ(Distinct(seen), 1u);
  EXPECT_EQ(seen.back(), fresh);
}

// A particle script replaced while it runs in a slot keeps running there, but the host is shown
// its new version, so that nothing a host keeps points at the old one once it is freed.
TEST_F(HostControlTest, AHostIsShownTheNewVersionOfARunningScript) {
  Frames(60);
  Script* running = HostScriptAt(ScriptKind::Particle, 0);
  const std::string name = running->name;
  ASSERT_TRUE(HostSwitchScript(ScriptKind::Particle, running, true));
  Frames(1);
  std::ofstream(folder_.File("fresh.rps")) << "(declare init (set $n 1))\n";
  Script* fresh = CompileScript(folder_.File("fresh.rps").c_str());
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(HostInstallScript(ScriptKind::Particle, fresh, name.c_str()), fresh);
  EXPECT_EQ(HostCurrentScript(ScriptKind::Particle), fresh);
  const Script* shown[3] = {};
  ASSERT_EQ(HostRunningParticleScripts(shown, 3), 1);
  EXPECT_EQ(shown[0], fresh);
}

// The lines of /proc/self/maps: the process's mappings, code pages of native blocks included.
size_t MappingCount() {
  std::ifstream maps("/proc/self/maps");
  size_t lines = 0;
  for (std::string line; std::getline(maps, line);) ++lines;
  return lines;
}

// As under a watch of a script being saved over and over: each save installs a new version and
// switches to it. The versions replaced are freed once their map is no longer in front, so ten
// thousand saves leave the mappings and the heap as a thousand did.
TEST_F(HostControlTest, TenThousandInstallsKeepMappingsAndMemoryFlat) {
  Frames(60);
  const std::string name = HostScriptAt(ScriptKind::Move, 0)->name;
  const std::string path = folder_.File("saved.rms");
  std::ofstream(path) << "(declare move (set $srcx (* $x 0.99)) (set $srcy (+ $y (* 0.01 $x))))\n";
  size_t mappings = 0, heap = 0;
  for (int save = 1; save <= 10000; ++save) {
    Script* fresh = CompileScript(path.c_str());
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(HostInstallScript(ScriptKind::Move, fresh, name.c_str()), fresh);
    ASSERT_TRUE(HostSwitchScript(ScriptKind::Move, fresh, true));
    Frames(2);
    if (save == 1000) {
      mappings = MappingCount();
      heap = mallinfo2().uordblks;
    }
  }
  EXPECT_LE(MappingCount(), mappings + 2);
  EXPECT_LE(mallinfo2().uordblks, heap + 64 * 1024);
  EXPECT_EQ(HostCurrentScript(ScriptKind::Move), HostFindScript(ScriptKind::Move, name.c_str()));
}

}  // namespace
