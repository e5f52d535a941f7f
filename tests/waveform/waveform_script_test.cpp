// Waveform scripts: the limits read at binding, what a run draws or stores, the point store's
// interpolation, the script's clock and audio, and scripts that misbehave.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/audio_features.h"
#include "layers/waveform/drawing_variables.h"
#include "layers/waveform/primitives.h"
#include "layers/waveform/waveform_script.h"
#include "platform/platform.h"
#include "tests/waveform/test_picture.h"
#include "tests/waveform/test_scripts.h"

namespace {

namespace tp = test_picture;
using test_scripts::Compile;

// A script whose one path is X0 = waveform-step dependent, bound and ready.
Script* Bound(const std::string& text) {
  Script* script = Compile(text);
  EXPECT_NE(script, nullptr) << text;
  if (script != nullptr) BindWaveformScript(script);
  return script;
}

const PathPoints& Stored(int store, int path) { return pointStore.stores[store - 1][path]; }

TEST(BindWaveformScript, LimitsPathsAndSteps) {
  struct Case {
    const char* init;
    int32_t paths, steps;
  };
  const char* const kInf = "(* 1e308 1e308)";
  const std::string nan = std::string("(- ") + kInf + " " + kInf + ")";
  const Case cases[] = {
      {"", 1, 256},
      {"(set $paths 0) (set $steps 0)", 1, 256},
      {"(set $paths -3) (set $steps 1)", 1, 2},
      {"(set $paths 20) (set $steps -5)", 15, 2},
      {"(set $paths 15.9) (set $steps 1000)", 15, 512},
      {"(set $paths 16) (set $steps 2.7)", 15, 2},
      {"(set $PATHS 4) (set $Steps 300)", 4, 300},
      {"(set $paths 4294967298) (set $steps 4294967808)", 2, 512},  // low 32 bits: 2 and 512
      {"(set $paths 1e300) (set $steps -1e300)", 1, 256},
  };
  for (const Case& c : cases) {
    tp::Make(8, 8);
    Script* s = Bound(std::string("(declare init ") + c.init + ") (declare waveform (set $x0 0))");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ScriptWaveformBinding(s).paths, c.paths) << c.init;
    EXPECT_EQ(ScriptWaveformBinding(s).steps, c.steps) << c.init;
  }
  for (const std::string& bad : {std::string(kInf), nan}) {
    Script* s = Bound("(declare init (set $paths " + bad + ") (set $steps " + bad +
                      ")) (declare waveform (set $x0 0))");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ScriptWaveformBinding(s).paths, 1) << bad;
    EXPECT_EQ(ScriptWaveformBinding(s).steps, 256) << bad;
  }
}

TEST(BindWaveformScript, ReadsFlagsAndBlocksAfterInit) {
  tp::Make(8, 8);
  Script* s = Bound(
      "(declare init (set $paths 3) (set $loop1 1) (set $nolines2 -0.5) (set $useaspect 2) "
      "(set $relativetime 1) (set $useblendtype 1.7) (set $pi 0)) (declare waveform (set $x0 0))");
  ASSERT_NE(s, nullptr);
  const WaveformBinding& b = ScriptWaveformBinding(s);
  EXPECT_EQ(b.loop[0], 0);
  EXPECT_EQ(b.loop[1], 1);
  EXPECT_EQ(b.noLines[2], 1);
  EXPECT_EQ(b.useAspect, 1);
  EXPECT_EQ(b.relativeTime, 1);
  EXPECT_EQ(b.blend, kBlendMaximum);
  EXPECT_NE(b.waveformBlock, nullptr);
  EXPECT_EQ(b.newlineBlock, nullptr);
  // Pi is set before init, so init could overwrite it; the next binding sets it again first.
  EXPECT_EQ(GetVariable(s, "Pi"), 0);
}

TEST(FadeIntensity, ConvertsAndLimits) {
  const double cases[][2] = {{0, 255}, {0.5, 127},    {1, 0},         {-1, 255},  {2, 0},
                             {NAN, 0}, {INFINITY, 0}, {-INFINITY, 0}, {-1e300, 0}};
  for (const auto& c : cases) EXPECT_EQ(FadeIntensity(c[0]), c[1]) << c[0];
}

TEST(StorePoint, InterpolatesBetweenTheLastPointAndTheNew) {
  ClearPointStore();
  StorePoint(10, 100, 0, 1, 3, 0);
  StorePoint(521, -411, 255, 1, 3, 511);
  const PathPoints& p = Stored(1, 3);
  EXPECT_EQ(p.last, 511);
  for (int k : {0, 1, 200, 510, 511}) {
    EXPECT_EQ(p.x[k], 10 + k) << k;
    EXPECT_EQ(p.y[k], 100 - k) << k;
    EXPECT_EQ(p.v[k], 255 * k / 511) << k;
  }
  // The division truncates toward zero, also when the values fall.
  StorePoint(0, 0, 0, 2, 0, 0);
  StorePoint(-3, 3, 3, 2, 0, 2);
  EXPECT_EQ(Stored(2, 0).x[1], -1);
  EXPECT_EQ(Stored(2, 0).y[1], 1);
  // Values keep their low 16 bits.
  StorePoint(70000, -70000, 65536 + 7, 2, 1, 0);
  EXPECT_EQ(Stored(2, 1).x[0], 70000 - 65536);
  EXPECT_EQ(Stored(2, 1).y[0], -70000 + 65536);
  EXPECT_EQ(Stored(2, 1).v[0], 7);
}

TEST(StorePoint, IgnoresPointsOutsideTheStores) {
  ClearPointStore();
  const int32_t bad[][3] = {{0, 0, 0},  {3, 0, 0},   {-1, 0, 0}, {1, 16, 0},
                            {1, -1, 0}, {1, 0, 512}, {1, 0, -1}};
  for (const auto& b : bad) StorePoint(5, 5, 5, b[0], b[1], b[2]);
  const PointStore empty{};
  EXPECT_EQ(std::memcmp(&pointStore, &empty, sizeof empty), 0);
  // An index at or below last writes its point and interpolates nothing.
  StorePoint(9, 9, 9, 1, 0, 10);
  EXPECT_EQ(Stored(1, 0).x[5], 4);
  StorePoint(1, 1, 1, 1, 0, 4);
  EXPECT_EQ(Stored(1, 0).last, 4);
  EXPECT_EQ(Stored(1, 0).x[4], 1);
  EXPECT_EQ(Stored(1, 0).x[5], 4);
}

// x = 256 + 256 * (2 * step - 1) = 512 * step on a 512-wide picture: step i sits at pixel 512 i /
// Steps.
const char* const kRamp =
    "(declare init (set $steps %STEPS%)) (declare waveform (set $x0 (- (* $step 2) 1)) "
    "(set $fade0 (* $step 0.5)))";

std::string Ramp(int steps) {
  std::string text = kRamp;
  text.replace(text.find("%STEPS%"), 7, std::to_string(steps));
  return text;
}

TEST(RunWaveformScript, TwoStepsStoreTheEndsAndAStraightLine) {
  tp::Make(512, 16);
  Script* s = Bound(Ramp(2));
  ASSERT_NE(s, nullptr);
  ClearPointStore();
  RunWaveformScript(s, 512, 16, kWaveStoreOutgoing);
  const PathPoints& p = Stored(1, 0);
  EXPECT_EQ(p.last, 511);
  EXPECT_EQ(p.x[0], 0);
  EXPECT_EQ(p.x[511], 256);
  EXPECT_EQ(p.x[255], 255 * 256 / 511);
  // The step-0 point carries the step-1 intensity (Fade 0.25); the last, the Fade after the run.
  EXPECT_EQ(p.v[0], 191);
  EXPECT_EQ(p.v[511], 191);
  EXPECT_EQ(tp::CountLit(), 0);  // storing draws nothing
  EXPECT_EQ(Stored(2, 0).last, 0);
}

TEST(RunWaveformScript, TwoHundredFiftySixStepsFillEvenIndicesAndInterpolate) {
  tp::Make(512, 16);
  Script* s = Bound(Ramp(256));
  ASSERT_NE(s, nullptr);
  ClearPointStore();
  RunWaveformScript(s, 512, 16, kWaveStoreIncoming);
  const PathPoints& p = Stored(2, 0);
  EXPECT_EQ(p.last, 511);
  for (int k = 0; k <= 508; ++k) EXPECT_EQ(p.x[k], k) << k;
  EXPECT_EQ(p.x[511], 510);
  EXPECT_EQ(p.x[509], 508);  // 508 + 2 * 1 / 3
  EXPECT_EQ(p.x[510], 509);  // 508 + 2 * 2 / 3
  for (int j = 1; j < kWavePathTables; ++j) EXPECT_EQ(Stored(2, j).last, 0) << j;
}

// One path of four steps along row 20 at x = 10, 15, 20, 25.
std::string FourPoints(const char* flags) {
  return std::string("(declare init (set $steps 4) ") + flags +
         ") (declare waveform (set $x0 (* (- (* $step 2) 1) 0.5)) (set $y0 0))";
}

std::vector<int> LitColumnsOfRow(int y) {
  std::vector<int> lit;
  for (int x = 0; x < tp::Width(); ++x)
    if (tp::At(x, y) != 0) lit.push_back(x);
  return lit;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> r;
  for (int x = from; x <= to; ++x) r.push_back(x);
  return r;
}

TEST(RunWaveformScript, DrawsSegmentsDotsAndClosings) {
  struct Case {
    const char* flags;
    std::vector<int> lit;
  };
  const Case cases[] = {
      {"", Range(11, 25)},                  // the first point is the unlit end
      {"(set $loop0 1)", Range(10, 25)},    // the closing lights it
      {"(set $nolines0 1)", {15, 20, 25}},  // step 0 is never a dot
      {"(set $nolines0 1) (set $loop0 1)", {15, 20, 25}},
  };
  for (const Case& c : cases) {
    tp::Make(40, 40);
    Script* s = Bound(FourPoints(c.flags));
    ASSERT_NE(s, nullptr);
    RunWaveformScript(s, 40, 40, kWaveDraw);
    EXPECT_EQ(LitColumnsOfRow(20), c.lit) << c.flags;
    EXPECT_EQ(tp::CountLit(), static_cast<int>(c.lit.size())) << c.flags;
    EXPECT_EQ(tp::At(c.lit[0], 20), 255) << c.flags;
  }
}

TEST(RunWaveformScript, UseAspectTakesTheLargerScaleOnBothAxes) {
  const char* text =
      "(declare init (set $nolines0 1) (set $steps 3) (set $useaspect %A%)) "
      "(declare waveform (set $x0 0.5) (set $y0 (if (< $step 0.5) 1 0.25)))";
  // Steps 0 and 1 put Y = 1 below the picture (row 520 or 400), step 2 at Y = 0.25.
  for (int aspect : {0, 1}) {
    tp::Make(640, 400);
    std::string t = text;
    t.replace(t.find("%A%"), 3, std::to_string(aspect));
    Script* s = Bound(t);
    ASSERT_NE(s, nullptr);
    RunWaveformScript(s, 640, 400, kWaveDraw);
    EXPECT_EQ(tp::CountLit(), 1);
    EXPECT_EQ(tp::At(480, aspect ? 280 : 250), 255) << aspect;
  }
}

// On an odd picture the half sizes are integer divisions like every size: a 7 x 7 picture scales
// by 3 about its centre (3, 3), so X = 0.9 lands on column 5 (0.9 x 3 + 3 = 5.7), not on column 6
// as a scale of 3.5 would give (and column 6, on the border, is never drawn).
TEST(RunWaveformScript, OddPicturesScaleByTheTruncatedHalf) {
  tp::Make(7, 7);
  Script* s = Bound(
      "(declare init (set $nolines0 1) (set $steps 2)) "
      "(declare waveform (set $x0 0.9) (set $y0 0))");
  ASSERT_NE(s, nullptr);
  RunWaveformScript(s, 7, 7, kWaveDraw);
  EXPECT_EQ(tp::At(5, 3), 255);
  EXPECT_EQ(tp::CountLit(), 1);
}

TEST(RunWaveformScript, ScriptWithoutWaveformBlockOrWithoutValues) {
  tp::Make(64, 64);
  Script* none = Bound("(declare init (set $paths 3))");
  ASSERT_NE(none, nullptr);
  ClearPointStore();
  RunWaveformScript(none, 64, 64, kWaveDraw);
  RunWaveformScript(none, 64, 64, kWaveStoreOutgoing);
  EXPECT_EQ(tp::CountLit(), 0);
  EXPECT_EQ(Stored(1, 0).last, 0);
  // A waveform block that sets nothing: one path of 256 steps, all at the centre, nothing lit.
  Script* idle = Bound("(declare waveform (set $unused 1))");
  ASSERT_NE(idle, nullptr);
  RunWaveformScript(idle, 64, 64, kWaveDraw);
  EXPECT_EQ(tp::CountLit(), 0);
  RunWaveformScript(idle, 64, 64, kWaveStoreOutgoing);
  EXPECT_EQ(Stored(1, 0).last, 511);
  EXPECT_EQ(Stored(1, 0).x[300], 32);
  EXPECT_EQ(Stored(1, 0).y[300], 32);
}

TEST(RunWaveformScript, TimeCountsFromZeroOrFromTheFirstRun) {
  tp::Make(16, 16);
  PlatformUseVirtualClock(50000);
  Script* absolute = Bound("(declare waveform (set $x0 0))");
  Script* relative = Bound("(declare init (set $relativetime 1)) (declare waveform (set $x0 0))");
  ASSERT_NE(absolute, nullptr);
  ASSERT_NE(relative, nullptr);
  PlatformAdvanceVirtualTick(1500);
  RunWaveformScript(absolute, 16, 16, kWaveDraw);
  RunWaveformScript(relative, 16, 16, kWaveDraw);
  EXPECT_DOUBLE_EQ(GetVariable(absolute, "Time"), 51.5);
  EXPECT_DOUBLE_EQ(GetVariable(relative, "Time"), 0);
  PlatformAdvanceVirtualTick(250);
  RunWaveformScript(relative, 16, 16, kWaveDraw);
  EXPECT_DOUBLE_EQ(GetVariable(relative, "Time"), 0.25);
  BindWaveformScript(relative);  // a new binding restarts the clock at its first run
  PlatformAdvanceVirtualTick(100);
  RunWaveformScript(relative, 16, 16, kWaveDraw);
  EXPECT_DOUBLE_EQ(GetVariable(relative, "Time"), 0);
  PlatformUseRealClock();
}

TEST(RunWaveformScript, ReadsTheHostWaveformsAtEachStepsIndex) {
  tp::Make(256, 16);
  int8_t left[512];
  int8_t right[512];
  for (int k = 0; k < 512; ++k) {
    left[k] = static_cast<int8_t>(k % 256 - 128);
    right[k] = static_cast<int8_t>(127 - k % 200);
  }
  audioFeatures.leftWave = left;
  audioFeatures.rightWave = right;
  audioFeatures.leftPeak = 0.75;
  Script* s = Bound(
      "(declare init (set $steps 512) (set $paths 2)) "
      "(declare waveform (set $x0 $left) (set $x1 $mid) (set $y0 $leftpeak))");
  ASSERT_NE(s, nullptr);
  ClearPointStore();
  RunWaveformScript(s, 256, 16, kWaveStoreOutgoing);
  for (int k = 0; k < 512; ++k) {
    ASSERT_EQ(Stored(1, 0).x[k], left[k] + 128) << k;
    // Mid = (Left + Right) / 2, then scaled by 128 and truncated toward zero.
    ASSERT_EQ(Stored(1, 1).x[k], static_cast<int>((left[k] + right[k]) / 2.0 + 128)) << k;
  }
  EXPECT_EQ(Stored(1, 0).y[0], 8 + 6);  // 0.75 * 8 + 8
  // Before the first frame there are no waveforms: silence.
  audioFeatures.leftWave = nullptr;
  audioFeatures.rightWave = nullptr;
  RunWaveformScript(s, 256, 16, kWaveStoreOutgoing);
  EXPECT_EQ(Stored(1, 0).x[100], 128);
}

// Values no picture can hold, on pictures with hardly any drawable area: no write outside the
// drawable area and no hang.
TEST(RunWaveformScript, WildValuesStayInsideOnTinyPictures) {
  const char* values[] = {"(* 1e308 1e308)",
                          "(- (* 1e308 1e308) (* 1e308 1e308))",
                          "1e300",
                          "-4e9",
                          "(* $step 1e12)",
                          "(- 0.5 $step)",
                          "(sin (* $step 999))"};
  for (const int size : {1, 2, 3, 5}) {
    for (const char* v : values) {
      tp::Make(size, size);
      const std::string text =
          std::string("(declare init (set $paths 15) (set $steps 512) (set $loop3 1)) ") +
          "(declare waveform (set $x0 " + v + ") (set $y0 (- 0 " + v + ")) " + "(set $x3 (* 2 " +
          v + ")) (set $fade3 " + v + ") (set $y3 (* $step 3)))";
      Script* s = Bound(text);
      ASSERT_NE(s, nullptr) << text;
      RunWaveformScript(s, size, size, kWaveDraw);
      RunWaveformScript(s, size, size, kWaveStoreIncoming);
      EXPECT_TRUE(tp::BorderUntouched()) << size << " " << v;
    }
  }
}

// A script that already uses nearly all its variables still binds and runs; the values the binding
// cannot create read 0 (the later paths' Y and Fade) or take the module's writes (Time, Step)
// unseen.
TEST(BindWaveformScript, ScriptWithoutRoomForTheBindingsVariables) {
  tp::Make(32, 32);
  std::string text = "(declare init (set $paths 15) (set $nolines0 1)";
  for (int i = 0; i < 240; ++i) text += " (set $v" + std::to_string(i) + " 0)";
  text += ") (declare waveform (set $x0 0.25) (set $x14 0.5))";
  Script* s = Bound(text);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->variableCount, kMaxVariables);
  EXPECT_EQ(ScriptWaveformBinding(s).paths, 15);
  RunWaveformScript(s, 32, 32, kWaveDraw);
  RunWaveformScript(s, 32, 32, kWaveStoreOutgoing);
  EXPECT_TRUE(tp::BorderUntouched());
  EXPECT_EQ(tp::At(20, 16), 255);  // X0 was bound before the room ran out
}

}  // namespace
