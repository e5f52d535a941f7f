// Whole frames through the module record on a virtual clock: the built-in waveform script draws
// the audio, and a particle script of our own fades in, holds and fades out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <vector>

#include "layers/particle/particles.h"
#include "layers/waveform/waveform_schedule.h"
#include "library/script_library.h"
#include "module/intensity_buffers.h"
#include "module/module_record.h"
#include "module/module_state.h"
#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace {

// A ring of discs that pulses with the audio.
const char* const kRing =
    "(declare init (set $numparticles 24) (set $useaspect 1) (set $useblendtype 2))\n"
    "(declare particle (set $a (* $particle 0.2618)) (set $x (* 0.5 (cos $a)))\n"
    "  (set $y (* 0.5 (sin $a))) (set $size (+ 0.02 (* 0.02 $midpeak))) (set $fade 0))\n";

TEST(Frames, BuiltinWaveformAndAParticleSlotRunTheirCourse) {
  ResetModuleState();
  TempFolder folder;
  std::filesystem::create_directory(folder.File("Particle"));
  WriteBytes(folder.File("Particle/ring.rps"), kRing);
  WriteBytes(
      folder.File("ravlo.ini"),
      "[ravlo]\nParticle Chance per Frame (0-100)=100\nParticle Hold Time (1/10ths of seconds)=10\n"
      "Particle Fade Time (1/10ths of seconds)=10\n");
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  PlatformUseVirtualClock(20000);
  ModuleRecord* module = QueryModule();
  module->StartModule();
  ASSERT_EQ(chdir(previous), 0);
  module->ReadSettings(folder.File("ravlo.ini").c_str());
  ASSERT_EQ(scriptLists[static_cast<int>(ScriptKind::Particle)].count, 1);

  const int32_t width = 320;
  const int32_t height = 240;
  std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
  AudioFrame audio{};
  std::vector<int32_t> states;
  int lastState = -1;
  int waveFrames = 0;
  for (int i = 0; i < 150; ++i) {
    for (int k = 0; k < 512; ++k) {
      audio.leftWave[k] = static_cast<int8_t>(100 * std::sin(k * 0.05 + i * 0.3));
      audio.rightWave[k] = static_cast<int8_t>(80 * std::sin(k * 0.09 - i * 0.2));
    }
    module->RenderFrame(frame.data(), width, height, width, &audio);
    const int32_t state = particleSchedule.slots[0].state;
    if (state != lastState) states.push_back(state);
    lastState = state;
    waveFrames += waveformSchedule.current != nullptr;
    PlatformAdvanceVirtualTick(40);
  }
  PlatformUseRealClock();
  EXPECT_EQ(waveFrames, 150);
  EXPECT_STREQ(DisplayName(ScriptKind::Waveform), BuiltinScriptName(ScriptKind::Waveform));
  // Fade-in, hold and fade-out of at most 1.49 s each take at most 4.5 s of the 6 s shown.
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(std::vector<int32_t>(states.begin(), states.begin() + 4),
            (std::vector<int32_t>{kSlotFadingIn, kSlotHolding, kSlotFadingOut, kSlotFree}));
  // The picture shows something besides black.
  int coloured = 0;
  for (uint32_t pixel : frame) coloured += pixel != 0;
  EXPECT_GT(coloured, 0);
  ResetModuleState();
}

}  // namespace
