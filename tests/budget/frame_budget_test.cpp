// The frame's work of every script is bounded: scripts that loop without end, or wrap values far
// out of their range, cost a frame no more than a few frames of the shipped library at the same
// size, on the virtual clock where nothing but work bounds a map fill; such a script is told once,
// taken out of the rotation after a few frames, and the library itself never runs out of work.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "module/module_record.h"
#include "module/module_state.h"
#include "platform/platform.h"
#include "script/errors.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const char* const kKindFolders[] = {"Moves", "Color", "WaveForm", "Particle"};
constexpr int32_t kFrames = 60;  // two seconds at 30 frames a second: the splash, then the maps
constexpr double kBound = 3.0;   // the worst frame of a hostile case, in worst library frames

struct Script {
  const char* file;  // kind folder and name
  const char* text;
};

struct HostileCase {
  const char* name;
  int32_t width, height;
  std::vector<Script> scripts;
};

const std::vector<HostileCase>& HostileCases() {
  static const std::vector<HostileCase> cases = {
      {"endless WHILE in a move block",
       320,
       240,
       {{"Moves/loop.rms", "(declare move (while 1 (set $n (+ $n 1))))"}}},
      {"endless WHILE in a waveform block",
       320,
       240,
       {{"WaveForm/loop.rws",
         "(declare init (set $paths 1) (set $steps 256))"
         " (declare waveform (while 1 (set $n (+ $n 1))))"}}},
      {"every kind looping",
       320,
       240,
       {{"Moves/loop.rms", "(declare move (while 1 (set $n (+ $n 1))))"},
        {"Color/loop.rcs",
         "(declare init (set $useTime 1)) (declare color (while 1 (set $n (+ $n 1))))"},
        {"WaveForm/loop.rws",
         "(declare init (set $paths 1) (set $steps 256))"
         " (declare waveform (while 1 (set $n (+ $n 1))))"},
        {"Particle/loop.rps",
         "(declare init (set $numParticles 100))"
         " (declare newFrame (while 1 (set $n (+ $n 1))))"
         " (declare particle (while 1 (set $n (+ $n 1))))"}}},
      {"WRAP far out of its range",
       640,
       480,
       {{"Moves/wrap.rms", "(declare move (set $srcX (wrap (* $x 1e9) -1 1)) (set $srcY $y))"}}},
  };
  return cases;
}

// Particles start at once, so that a looping particle script runs from the first frames.
const char kSettings[] =
    "[ravlo]\n"
    "Particle Chance per Frame (0-100)=100\n"
    "Show Titles (True-False)=False\n";

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// The runtime errors of a run, as a hook hears them whatever the debugging setting says.
void HearRuntimeError(const ScriptErrorReport& report, void* context) {
  if (report.kind == ScriptErrorKind::Runtime)
    static_cast<std::vector<std::string>*>(context)->push_back(report.message);
}

struct RunResult {
  double worstFrame = 0;  // seconds of this thread's time
  std::vector<std::string> errors;
};

// Runs the module on the virtual clock in a folder holding the four script folders.
RunResult RunFrames(const fs::path& root, int32_t width, int32_t height) {
  RunResult result;
  ResetModuleState();
  char home[PATH_MAX];
  if (getcwd(home, sizeof home) == nullptr || chdir(root.c_str()) != 0) return result;
  const fs::path settings = root / "budget.ini";
  std::ofstream(settings, std::ios::binary) << kSettings;
  PlatformUseVirtualClock(1000);
  ModuleRecord* record = QueryModule();
  record->StartModule();
  record->ReadSettings(settings.c_str());
  SetScriptErrorHook(HearRuntimeError, &result.errors);
  std::vector<uint32_t> frame(static_cast<size_t>(width) * height, 0);
  AudioFrame audio{};
  for (int32_t k = 0; k < kFrames; ++k) {
    for (int32_t i = 0; i < 512; ++i)
      audio.leftWave[i] = audio.rightWave[i] = static_cast<int8_t>((i * 7 + k * 11) % 256 - 128);
    for (int32_t b = 0; b < 256; ++b)
      audio.leftSpectrum[b] = audio.rightSpectrum[b] = static_cast<int8_t>((255 - b) / 3);
    PlatformSetVirtualTick(1000 + static_cast<uint32_t>(k) * 33);
    const double start = ThreadSeconds();
    record->RenderFrame(frame.data(), width, height, width, &audio);
    result.worstFrame = std::max(result.worstFrame, ThreadSeconds() - start);
  }
  SetScriptErrorHook(nullptr, nullptr);
  EXPECT_EQ(chdir(home), 0);
  PlatformUseRealClock();
  ResetModuleState();
  return result;
}

RunResult RunLibrary(int32_t width, int32_t height) {
  TempScriptRoot root;
  for (const char* folder : kKindFolders)
    fs::copy(fs::path(RAVLO_SOURCE_DIR) / folder, root.path() / folder);
  return RunFrames(root.path(), width, height);
}

RunResult RunHostile(const HostileCase& c) {
  TempScriptRoot root;
  for (const Script& s : c.scripts) std::ofstream(root.path() / s.file) << s.text << "\n";
  return RunFrames(root.path(), c.width, c.height);
}

bool Mentions(const std::vector<std::string>& errors, const std::string& text) {
  return std::any_of(errors.begin(), errors.end(),
                     [&](const std::string& e) { return e.find(text) != std::string::npos; });
}

}  // namespace

// The table of the hostile cases: each one's worst frame against the worst frame of the shipped
// library at the same size, measured in the same test (the better of two runs each, so that a
// moment of a busy machine does not count).
TEST(FrameBudget, HostileScriptsCostAFrameAFewLibraryFramesAtMost) {
  std::printf("%-36s %-8s %12s %12s\n", "case", "size", "worst frame", "bound");
  for (const HostileCase& c : HostileCases()) {
    const double library = std::min(RunLibrary(c.width, c.height).worstFrame,
                                    RunLibrary(c.width, c.height).worstFrame);
    RunResult first = RunHostile(c);
    const double hostile = std::min(first.worstFrame, RunHostile(c).worstFrame);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    std::printf("%-36s %-8s %9.2f ms %9.2f ms\n", c.name, size.c_str(), hostile * 1e3,
                kBound * library * 1e3);
    EXPECT_LE(hostile, kBound * library) << c.name;
  }
}

// A script that loops without end is told once, by name, and after a few frames out of work it is
// taken out of the rotation: it runs no more.
TEST(FrameBudget, AScriptOutOfWorkIsToldOnceAndTakenOutOfTheRotation) {
  TempScriptRoot root;
  std::ofstream(root.path() / "Moves/loop.rms") << "(declare move (while 1 (set $n (+ $n 1))))\n";
  const RunResult run = RunFrames(root.path(), 64, 48);
  const auto count = [&](const std::string& text) {
    return std::count(run.errors.begin(), run.errors.end(), text);
  };
  EXPECT_EQ(count("Sciprt: loop.rms\n\nOut of work (its loops took too many steps in one frame)"),
            1);
  EXPECT_EQ(
      count("Sciprt: loop.rms\n\nTaken out of the rotation: out of work on 4 frames in a row"), 1);
  EXPECT_EQ(run.errors.size(), 2u);
}

// The whole library, rotating fast, never runs out of work: its frames are the frames it always
// rendered.
TEST(FrameBudget, TheLibraryNeverRunsOutOfWork) {
  const RunResult run = RunLibrary(160, 120);
  EXPECT_FALSE(Mentions(run.errors, "Out of work"));
  EXPECT_FALSE(Mentions(run.errors, "Endless loop"));
}
