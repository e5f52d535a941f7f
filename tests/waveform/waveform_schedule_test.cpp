// The morph (pairing, weights, what is drawn) and the schedule of holds and fades on a virtual
// clock.
#include <gtest/gtest.h>

#include <string>

#include "layers/waveform/waveform_morph.h"
#include "layers/waveform/waveform_schedule.h"
#include "layers/waveform/waveform_script.h"
#include "library/script_library.h"
#include "module/random.h"
#include "module/settings.h"
#include "platform/platform.h"
#include "tests/waveform/test_picture.h"
#include "tests/waveform/test_scripts.h"

namespace {

namespace tp = test_picture;
using test_scripts::AddToLibrary;
using test_scripts::Compile;

// Every point of a stored path at one position, with last as a complete run leaves it.
void FillPath(int store, int path, int x, int y, int v) {
  PathPoints& p = pointStore.stores[store - 1][path];
  for (int k = 0; k < kPathPointCount; ++k) {
    p.x[k] = static_cast<int16_t>(x);
    p.y[k] = static_cast<int16_t>(y);
    p.v[k] = static_cast<int16_t>(v);
  }
  p.last = kPathPointCount - 1;
}

const int32_t kNoFlags[16] = {};

// Old path a stands at x = 8 + 16 a, new path b at y = 8 + 16 b; with equal weights the pair
// (a, b) lights the single pixel (4 + 8 a, 4 + 8 b).
std::vector<std::pair<int, int>> PairsDrawn(int oldPaths, int newPaths) {
  tp::Make(64, 64);
  ClearPointStore();
  for (int a = 0; a < oldPaths; ++a) FillPath(1, a, 8 + 16 * a, 0, 200);
  for (int b = 0; b < newPaths; ++b) FillPath(2, b, 0, 8 + 16 * b, 200);
  int32_t dots[16];
  for (int32_t& d : dots) d = 1;
  MorphWaveforms(oldPaths, newPaths, dots, kNoFlags, 128, 128);
  std::vector<std::pair<int, int>> pairs;
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b)
      if (tp::At(4 + 8 * a, 4 + 8 * b) == 200) pairs.emplace_back(a, b);
  return pairs;
}

TEST(MorphWaveforms, ThePathsOfTheSmallerScriptAreLentAgainInTurn) {
  using Pairs = std::vector<std::pair<int, int>>;
  EXPECT_EQ(PairsDrawn(3, 2), (Pairs{{0, 0}, {1, 1}, {2, 0}}));
  EXPECT_EQ(PairsDrawn(1, 4), (Pairs{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
  EXPECT_EQ(PairsDrawn(2, 2), (Pairs{{0, 0}, {1, 1}}));
}

TEST(MorphWaveforms, APairIsDotsWhenEitherPathHasNoLines) {
  struct Case {
    int32_t oldFlag, newFlag;
  };
  // A stored path along row 5 at x = 0, 2, 4, ...: as segments it lights x = 1..62 of a 64-wide
  // picture, as dots only the even columns.
  const Case cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    tp::Make(64, 16);
    ClearPointStore();
    for (int store = 1; store <= 2; ++store) {
      PathPoints& p = pointStore.stores[store - 1][0];
      for (int k = 0; k < kPathPointCount; ++k) {
        p.x[k] = static_cast<int16_t>(2 * k);  // dots leave every other pixel dark
        p.y[k] = 5;
        p.v[k] = 90;
      }
      p.last = 511;
    }
    const int32_t oldFlags[16] = {c.oldFlag};
    const int32_t newFlags[16] = {c.newFlag};
    MorphWaveforms(1, 1, oldFlags, newFlags, 256, 0);
    const bool dots = c.oldFlag || c.newFlag;
    EXPECT_EQ(tp::CountLit(), dots ? 31 : 62) << c.oldFlag << c.newFlag;
    EXPECT_EQ(tp::At(3, 5), dots ? 0 : 90) << c.oldFlag << c.newFlag;
  }
}

TEST(MorphPath, WeightsBlendAndRoundTowardMinusInfinity) {
  tp::Make(32, 32);
  ClearPointStore();
  FillPath(1, 0, 5, 3, 201);
  FillPath(2, 0, 8, 4, 100);
  MorphPath(0, 0, 128, 128, 1);
  EXPECT_EQ(tp::At(6, 3), 150);  // (5 + 8) / 2, (3 + 4) / 2, (201 + 100) / 2, each floored
  EXPECT_EQ(tp::CountLit(), 1);
  tp::Fill(0);
  MorphPath(0, 0, 256, 0, 1);
  EXPECT_EQ(tp::At(5, 3), 201);
  tp::Fill(0);
  MorphPath(0, 0, 0, 256, 1);
  EXPECT_EQ(tp::At(8, 4), 100);
  // Negative positions floor as well: (-3 * 128 + 0 * 128) >> 8 is -2, off the picture.
  tp::Fill(0);
  FillPath(1, 1, -3, 10, 50);
  FillPath(2, 1, 0, 10, 50);
  MorphPath(1, 1, 128, 128, 1);
  EXPECT_EQ(tp::CountLit(), 0);
}

TEST(MorphPath, DrawsIndicesBelowTheSmallerLastWithReplace) {
  tp::Make(600, 8);
  ClearPointStore();
  for (int store = 1; store <= 2; ++store) {
    PathPoints& p = pointStore.stores[store - 1][0];
    for (int k = 0; k < kPathPointCount; ++k) {
      p.x[k] = static_cast<int16_t>(k + 1);
      p.y[k] = 3;
      p.v[k] = static_cast<int16_t>(k % 200 + 1);
    }
    p.last = store == 1 ? 511 : 300;
  }
  tp::Fill(255);
  MorphPath(0, 0, 100, 156, 1);
  // Dots at x = 1..300 (indices 0..299) replace whatever was there.
  EXPECT_EQ(tp::At(1, 3), 1);
  EXPECT_EQ(tp::At(300, 3), 299 % 200 + 1);
  EXPECT_EQ(tp::At(301, 3), 255);
  tp::Fill(255);
  MorphPath(0, 0, 100, 156, 0);
  // Segments from index k - 1 toward k for k = 1..299, with the intensity of index k: x = 1..299.
  EXPECT_EQ(tp::At(1, 3), 2);
  EXPECT_EQ(tp::At(299, 3), 299 % 200 + 1);
  EXPECT_EQ(tp::At(300, 3), 255);
  // Empty paths (a script without a waveform block) draw nothing.
  tp::Fill(0);
  ClearPointStore();
  MorphPath(0, 0, 128, 128, 0);
  MorphPath(0, 0, 128, 128, 1);
  MorphPath(-1, 16, 128, 128, 1);
  EXPECT_EQ(tp::CountLit(), 0);
}

// A script that draws one dot per step at (x, y) in script space, with a name.
Script* DotScript(double x, double y, const char* name) {
  const std::string text =
      "(declare init (set $nolines0 1) (set $steps 2)) (declare waveform (set $x0 " +
      std::to_string(x) + ") (set $y0 " + std::to_string(y) + "))";
  return Compile(text, name);
}

class WaveformScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tp::Make(80, 80);
    settings.waveHold = 150;
    settings.waveFade = 15;
    SeedRandom(4321);
    PlatformUseVirtualClock(100000);
  }
  void TearDown() override { PlatformUseRealClock(); }

  // One frame of a fresh picture.
  void Frame() {
    tp::Fill(0);
    StepWaveforms();
  }
};

TEST_F(WaveformScheduleTest, HoldsThenFadesFromTheScriptIntoItselfWithOneScript) {
  Script* only = DotScript(-0.5, -0.5, "only.rws");
  ASSERT_NE(only, nullptr);
  AddToLibrary(ScriptKind::Waveform, only);
  Frame();
  const WaveformSchedule& s = waveformSchedule;
  EXPECT_EQ(s.current, only);
  EXPECT_STREQ(DisplayName(ScriptKind::Waveform), "only.rws");
  EXPECT_EQ(s.fading, 0);
  const int32_t hold = static_cast<int32_t>(s.phaseEnd - s.phaseStart);
  EXPECT_GE(hold, 150 * 50);
  EXPECT_LE(hold, 150 * 149);
  EXPECT_EQ(tp::At(20, 20), 255);  // drawn directly
  PlatformAdvanceVirtualTick(static_cast<uint32_t>(hold - 1));
  Frame();
  EXPECT_EQ(s.fading, 0);
  PlatformAdvanceVirtualTick(1);  // now = phase end
  Frame();
  EXPECT_EQ(s.fading, 1);
  EXPECT_EQ(s.next, only);
  const int32_t fade = static_cast<int32_t>(s.phaseEnd - s.phaseStart);
  EXPECT_GE(fade, 15 * 50);
  EXPECT_LE(fade, 15 * 149);
  EXPECT_EQ(tp::At(20, 20), 255);  // the morph of the script with itself
  PlatformAdvanceVirtualTick(static_cast<uint32_t>(fade));
  Frame();
  EXPECT_EQ(s.fading, 0);
  EXPECT_EQ(s.current, only);
}

TEST_F(WaveformScheduleTest, TheFadeMorphsWithGrowingWeightAndRenamesAtItsEnd) {
  Script* first = DotScript(-0.5, -0.5, "first.rws");  // pixel (20, 20)
  Script* second = DotScript(0.5, 0.5, "second.rws");  // pixel (60, 60)
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  AddToLibrary(ScriptKind::Waveform, first);
  AddToLibrary(ScriptKind::Waveform, second);
  const WaveformSchedule& s = waveformSchedule;
  Frame();
  Script* current = s.current;
  Script* incoming = current == first ? second : first;
  const int at = current == first ? 20 : 60;
  const int to = current == first ? 60 : 20;
  // Every fade picks again; wait for one that brings in the other script.
  for (int guard = 0; guard < 50 && !(s.fading && s.next == incoming); ++guard) {
    PlatformAdvanceVirtualTick(static_cast<uint32_t>(s.phaseEnd - s.phaseStart));
    Frame();
  }
  ASSERT_TRUE(s.fading && s.next == incoming);
  current = s.current;
  ASSERT_NE(current, incoming);
  // First frame of the fade: w = 0, the outgoing script's stored paths alone, with replace.
  EXPECT_EQ(tp::At(at, at), 255);
  EXPECT_EQ(tp::CountLit(), 1);
  EXPECT_STREQ(DisplayName(ScriptKind::Waveform),
               current->name);  // not renamed when the fade begins
  const uint32_t length = s.phaseEnd - s.phaseStart;
  PlatformAdvanceVirtualTick(length / 2);
  Frame();
  const int32_t w = static_cast<int32_t>((length / 2) * 256 / length);
  const int mid = (at * (256 - w) + to * w) >> 8;
  EXPECT_EQ(tp::At(mid, mid), 255) << w;
  PlatformAdvanceVirtualTick(length - length / 2);
  Frame();
  EXPECT_EQ(s.fading, 0);
  EXPECT_EQ(s.current, incoming);
  EXPECT_STREQ(DisplayName(ScriptKind::Waveform), incoming->name);
  EXPECT_EQ(tp::At(to, to), 255);
}

// Before the settings are read both times are 0: every frame changes phase, a fade of no length
// shows the incoming script alone, and nothing divides by zero.
TEST_F(WaveformScheduleTest, SettingsNotYetReadMeansZeroLengthPhases) {
  settings.waveHold = 0;
  settings.waveFade = 0;
  Script* only = DotScript(0, 0, "only.rws");
  ASSERT_NE(only, nullptr);
  AddToLibrary(ScriptKind::Waveform, only);
  for (int i = 0; i < 6; ++i) {
    Frame();
    EXPECT_EQ(tp::At(40, 40), 255) << i;
    PlatformAdvanceVirtualTick(16);
  }
}

TEST_F(WaveformScheduleTest, AnEmptyLibraryDrawsNothingUntilAScriptAppears) {
  Frame();
  Frame();
  EXPECT_EQ(waveformSchedule.current, nullptr);
  EXPECT_EQ(DisplayName(ScriptKind::Waveform), nullptr);
  EXPECT_EQ(tp::CountLit(), 0);
  Script* late = DotScript(0, 0, "late.rws");
  ASSERT_NE(late, nullptr);
  AddToLibrary(ScriptKind::Waveform, late);
  Frame();
  EXPECT_EQ(waveformSchedule.current, late);
  EXPECT_EQ(tp::At(40, 40), 255);
  // A library that empties again keeps the current script and holds it on.
  scriptLists[static_cast<int>(ScriptKind::Waveform)].count = 0;
  test_scripts::CompiledScripts::Owned().push_back(late);  // no longer the library's
  PlatformAdvanceVirtualTick(
      static_cast<uint32_t>(waveformSchedule.phaseEnd - waveformSchedule.phaseStart));
  Frame();
  EXPECT_EQ(waveformSchedule.fading, 0);
  EXPECT_EQ(waveformSchedule.current, late);
  EXPECT_EQ(tp::At(40, 40), 255);
}

TEST_F(WaveformScheduleTest, OddFramesWithoutAPictureDrawNothing) {
  Script* only = DotScript(0, 0, "only.rws");
  ASSERT_NE(only, nullptr);
  AddToLibrary(ScriptKind::Waveform, only);
  RecordFrameGeometry(nullptr, 120, 90, 120, nullptr, 1000000);  // buffers still 80 x 80
  UpdateRowTable();
  StepWaveforms();
  RecordFrameGeometry(nullptr, 80, 80, 80, nullptr, 1000000);
  UpdateRowTable();
  EXPECT_EQ(tp::CountLit(), 0);
  ResetWaveformState();
  EXPECT_EQ(waveformSchedule.current, nullptr);
  EXPECT_EQ(DisplayName(ScriptKind::Waveform), nullptr);
}

}  // namespace
