// The per-frame audio features: the peak measure, the always-zero bands, the array references
// and the nine script variables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/audio_features.h"
#include "module/module_state.h"
#include "script/kind_binding.h"
#include "script/reader.h"

namespace {

struct Wave {
  int8_t s[512];
};

Wave Constant(int8_t value) {
  Wave w;
  std::memset(w.s, static_cast<uint8_t>(value), sizeof w.s);
  return w;
}

Wave Alternating(int8_t low, int8_t high) {
  Wave w;
  for (int i = 0; i < 512; ++i) w.s[i] = (i % 2 == 0) ? low : high;
  return w;
}

// A wave that climbs from 0 by up to 100 and falls back, until its steps total `total`, then
// stays flat.
Wave WithStepTotal(int total) {
  Wave w = Constant(0);
  int left = total;
  for (int i = 1; i < 512; ++i) {
    const int prev = w.s[i - 1];
    int next = prev;
    if (prev == 0)
      next = left < 100 ? left : 100;
    else
      next = prev - (left < prev ? left : prev);
    left -= next > prev ? next - prev : prev - next;
    w.s[i] = static_cast<int8_t>(next);
  }
  EXPECT_EQ(left, 0);
  return w;
}

TEST(MeasurePeak, FollowsTheSumOfSuccessiveSteps) {
  struct Case {
    const char* what;
    Wave wave;
    double peak;
  };
  const std::vector<Case> cases = {
      {"constant", Constant(-37), 0.0},
      {"full swing", Alternating(-128, 127), 1.0},
      {"steps total 127 x 128", WithStepTotal(127 * 128), 0.5},
      {"steps total exactly 127 x 256", WithStepTotal(127 * 256), 1.0},
      {"steps total one below the limit", WithStepTotal(127 * 256 - 1),
       (127.0 * 256 - 1) / 256 / 127},
      {"steps total 256", WithStepTotal(256), 1.0 / 127},
  };
  for (const Case& c : cases) EXPECT_EQ(MeasurePeak(c.wave.s), c.peak) << c.what;
}

// 0x7F next to 0x80 is 127 next to -128: a step of 255, not of 1.
TEST(MeasurePeak, ReadsSamplesAsSigned) {
  Wave w = Constant(0);
  w.s[10] = static_cast<int8_t>(0x7F);
  w.s[11] = static_cast<int8_t>(0x80);
  // 0 -> 127 -> -128 -> 0: 127 + 255 + 128.
  EXPECT_EQ(MeasurePeak(w.s), (127.0 + 255 + 128) / 256 / 127);
}

TEST(ComputeAudioFeatures, SetsPeaksZeroBandsAndTheArrayReferences) {
  ResetModuleState();
  const Wave left = Alternating(-128, 127);
  const Wave right = Constant(5);
  int8_t leftSpectrum[256] = {};
  int8_t rightSpectrum[256] = {};
  ComputeAudioFeatures(left.s, right.s, leftSpectrum, rightSpectrum);
  const AudioFeatures& f = audioFeatures;
  EXPECT_EQ(f.leftPeak, 1.0);
  EXPECT_EQ(f.rightPeak, 0.0);
  EXPECT_EQ(f.midPeak, 0.5);
  for (double band : {f.leftBass, f.rightBass, f.midBass, f.leftTreble, f.rightTreble, f.midTreble})
    EXPECT_EQ(band, 0.0);
  EXPECT_EQ(f.leftWave, left.s);
  EXPECT_EQ(f.rightWave, right.s);
  EXPECT_EQ(f.leftSpectrum, leftSpectrum);
  EXPECT_EQ(f.rightSpectrum, rightSpectrum);

  const Wave quiet = Constant(0);
  ComputeAudioFeatures(quiet.s, quiet.s, leftSpectrum, rightSpectrum);
  EXPECT_EQ(f.leftPeak, 0.0);
  EXPECT_EQ(f.midPeak, 0.0);
  ResetModuleState();
}

// The variables match their names without regard to case, are refreshed from the features, and
// keep what the script wrote until the next refresh.
TEST(AudioVariables, BindAndRefreshTheNineNames) {
  ResetModuleState();
  SetInternalSource("(declare init (set $LEFTPEAK 7) (set $midbass 3))");
  Script* script = CompileScript(nullptr);
  ASSERT_NE(script, nullptr);
  RunBlock(script, "init");
  AudioBinding binding{};
  BindAudioVariables(script, binding);
  EXPECT_EQ(binding.variables[0], FindOrCreateVariable(script, "leftpeak"));
  EXPECT_EQ(*binding.variables[0], 7.0);
  const Wave left = Alternating(-128, 127);
  const Wave right = Constant(0);
  int8_t spectrum[256] = {};
  ComputeAudioFeatures(left.s, right.s, spectrum, spectrum);
  RefreshAudioVariables(binding);
  const char* names[9] = {"LeftPeak", "RightPeak",  "MidPeak",     "LeftBass", "RightBass",
                          "MidBass",  "LeftTreble", "RightTreble", "MidTreble"};
  const double values[9] = {1.0, 0.0, 0.5, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(GetVariable(script, names[i]), values[i]) << names[i];
  FreeScript(script);
  ResetModuleState();
}

}  // namespace
