// The palette schedule: holds and fades on a virtual clock, the blend, and the odd cases of no
// script and of fades without length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "color_fixture.h"
#include "layers/color/color_script.h"
#include "layers/color/palette_schedule.h"
#include "library/script_library.h"
#include "module/intensity_buffers.h"
#include "module/random.h"
#include "module/settings.h"

namespace {

constexpr char kRed[] = "(declare color (set $r 1))";
constexpr char kBlue[] = "(declare color (set $b 1))";

// The jittered duration a phase change will draw, without drawing. A phase that begins with a
// pick from a list that is not empty draws once for the pick before the duration.
int32_t PeekJitter(int32_t tenths, bool picksFirst = true) {
  const RandomState saved = randomState;
  if (picksFirst) NextRandom();
  const int32_t duration = JitteredDuration(tenths);
  randomState = saved;
  return duration;
}

// Puts the generator where the next phase change draws r with r mod 100 == wanted, so that its
// jittered duration is exactly tenths * (wanted + 50) ms.
void NextPhaseDrawModulo100(int32_t wanted) {
  for (uint32_t state = 0;; ++state) {
    randomState.state = state;
    if (PeekJitter(100) == 100 * (wanted + 50)) return;
  }
}

void ExpectWholePalette(uint32_t entry) {
  for (int i = 0; i < 256; ++i) ASSERT_EQ(currentPalette.entries[i], entry) << "entry " << i;
}

uint32_t Now() { return PlatformTick(); }

class PaletteScheduleTest : public ColorTest {
 protected:
  void SetUp() override {
    ColorTest::SetUp();
    settings.colorHold = 130;
    settings.colorFade = 30;
    SeedRandom(7);
  }
  void TearDown() override {
    for (Script* script : spare_) {
      std::free(const_cast<char*>(script->name));
      FreeScript(script);
    }
    ColorTest::TearDown();
  }
  // Takes the script out of the library's list (the test then owns it), leaving the list as
  // given by the rest.
  void OnlyInList(Script* keep, Script* drop) {
    ScriptList& list = scriptLists[static_cast<int>(ScriptKind::Color)];
    list.count = 0;
    if (keep != nullptr) list.scripts[list.count++] = keep;
    spare_.push_back(drop);
  }
  std::vector<Script*> spare_;
};

TEST(PaletteJitter, DefaultHoldAndFadeRanges) {
  SeedRandom(1);
  int32_t holdLow = 1 << 30, holdHigh = 0, fadeLow = 1 << 30, fadeHigh = 0;
  for (int i = 0; i < 2000; ++i) {
    const int32_t hold = JitteredDuration(130);
    const int32_t fade = JitteredDuration(30);
    holdLow = std::min(holdLow, hold), holdHigh = std::max(holdHigh, hold);
    fadeLow = std::min(fadeLow, fade), fadeHigh = std::max(fadeHigh, fade);
  }
  EXPECT_EQ(holdLow, 130 * 50);
  EXPECT_EQ(holdHigh, 130 * 149);
  EXPECT_EQ(fadeLow, 30 * 50);
  EXPECT_EQ(fadeHigh, 30 * 149);
}

TEST_F(PaletteScheduleTest, FirstFrameTakesAScriptIntoUse) {
  Script* red = AddColorScript("red.rcs", kRed);
  const int32_t hold = PeekJitter(130);
  AdvancePaletteSchedule();
  const PaletteSchedule& p = colorState.schedule;
  EXPECT_EQ(p.current, red);
  EXPECT_EQ(p.fading, 0);
  EXPECT_EQ(p.phaseStart, Now());
  EXPECT_EQ(p.phaseEnd, Now() + static_cast<uint32_t>(hold));
  EXPECT_STREQ(DisplayName(ScriptKind::Color), "red.rcs");
  ExpectWholePalette(0x00FF0000);

  // Within the hold a script without UseTIME computes nothing.
  currentPalette.entries[3] = 0x00123456;
  PlatformAdvanceVirtualTick(static_cast<uint32_t>(hold) - 1);
  AdvancePaletteSchedule();
  EXPECT_EQ(currentPalette.entries[3], 0x00123456u);
  EXPECT_EQ(p.fading, 0);
}

// A 2000 ms fade from red to blue, with the hold ending 250 ms late.
TEST_F(PaletteScheduleTest, FadeBlendsByteWiseAndHoldsTheNewScript) {
  Script* red = AddColorScript("red.rcs", kRed);
  AdvancePaletteSchedule();
  const PaletteSchedule& p = colorState.schedule;
  Script* blue = CompileText(kBlue);
  ASSERT_NE(blue, nullptr);
  blue->name = strdup("blue.rcs");
  OnlyInList(blue, red);
  settings.colorFade = 20;
  NextPhaseDrawModulo100(50);

  const uint32_t fadeStart = p.phaseEnd + 250;
  PlatformSetVirtualTick(fadeStart);
  AdvancePaletteSchedule();
  EXPECT_EQ(p.fading, 1);
  EXPECT_EQ(p.phaseStart, fadeStart);  // the boundary moves to the late frame
  EXPECT_EQ(p.phaseEnd, fadeStart + 2000);
  EXPECT_EQ(p.current, red);
  EXPECT_EQ(p.next, blue);
  EXPECT_STREQ(DisplayName(ScriptKind::Color), "red.rcs");
  ExpectWholePalette(0x00FF0000);  // t = 0

  const struct {
    uint32_t at;
    uint32_t entry;
  } steps[] = {{500, 0x00BF003F}, {1000, 0x007F007F}, {1999, 0x000000FE}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    PlatformSetVirtualTick(fadeStart + step.at);
    AdvancePaletteSchedule();
    ExpectWholePalette(step.entry);
  }
  const int32_t hold = PeekJitter(130, false);  // the hold after a fade picks nothing
  PlatformSetVirtualTick(fadeStart + 2000);
  AdvancePaletteSchedule();
  EXPECT_EQ(p.fading, 0);
  EXPECT_EQ(p.current, blue);
  EXPECT_EQ(p.phaseEnd, fadeStart + 2000 + static_cast<uint32_t>(hold));
  EXPECT_STREQ(DisplayName(ScriptKind::Color), "blue.rcs");
  ExpectWholePalette(0x000000FF);
}

// With one script the fade blends the script with itself, bound again at the fade's start.
TEST_F(PaletteScheduleTest, SingleScriptFadesIntoItselfAndRestartsItsTime) {
  Script* script = AddColorScript(
      "ramp.rcs",
      "(declare init (set $usetime 1) (set $relativetime 1)) (declare color (set $g $time))");
  AdvancePaletteSchedule();
  const PaletteSchedule& p = colorState.schedule;
  PlatformSetVirtualTick(p.phaseEnd - 500);
  AdvancePaletteSchedule();
  EXPECT_EQ(GetVariable(script, "Time"), (p.phaseEnd - 500 - p.phaseStart) / 1000.0);
  PlatformSetVirtualTick(p.phaseEnd);
  AdvancePaletteSchedule();
  EXPECT_EQ(p.fading, 1);
  EXPECT_EQ(p.next, script);
  EXPECT_EQ(GetVariable(script, "Time"), 0);
  ExpectWholePalette(0);
}

TEST_F(PaletteScheduleTest, NoScriptLeavesThePaletteAndTriesAgain) {
  currentPalette.entries[255] = 0x00ABCDEF;
  for (int i = 0; i < 3; ++i) {
    AdvancePaletteSchedule();
    PlatformAdvanceVirtualTick(40);
  }
  EXPECT_EQ(colorState.schedule.current, nullptr);
  EXPECT_EQ(DisplayName(ScriptKind::Color), nullptr);
  EXPECT_EQ(currentPalette.entries[255], 0x00ABCDEFu);
  Script* red = AddColorScript("red.rcs", kRed);
  AdvancePaletteSchedule();
  EXPECT_EQ(colorState.schedule.current, red);
  ExpectWholePalette(0x00FF0000);
}

// A fade whose pick finds no script is skipped: the current script holds on.
TEST_F(PaletteScheduleTest, FadeWithoutAScriptHoldsOn) {
  Script* red = AddColorScript("red.rcs", kRed);
  AdvancePaletteSchedule();
  const PaletteSchedule& p = colorState.schedule;
  OnlyInList(nullptr, red);
  const int32_t hold = PeekJitter(130, false);  // an empty list is picked from without a draw
  const uint32_t end = p.phaseEnd;
  PlatformSetVirtualTick(end);
  AdvancePaletteSchedule();
  EXPECT_EQ(p.fading, 0);
  EXPECT_EQ(p.current, red);
  EXPECT_EQ(p.phaseStart, end);
  EXPECT_EQ(p.phaseEnd, end + static_cast<uint32_t>(hold));
  ExpectWholePalette(0x00FF0000);
}

// Before the settings are read both times are 0: every frame changes phase, fades have no length,
// and the weight goes wholly to the incoming script; nothing divides by zero.
TEST_F(PaletteScheduleTest, ZeroLengthPhasesBeforeTheSettings) {
  settings.colorHold = 0;
  settings.colorFade = 0;
  AddColorScript("red.rcs", kRed);
  int32_t fading = 0;
  for (int i = 0; i < 6; ++i) {
    AdvancePaletteSchedule();
    const PaletteSchedule& p = colorState.schedule;
    EXPECT_EQ(p.phaseEnd, p.phaseStart);
    EXPECT_NE(p.fading, fading);
    fading = p.fading;
    ExpectWholePalette(0x00FF0000);
    if (i % 2 == 1) PlatformAdvanceVirtualTick(40);
  }
}

// A clock set far back during a fade gives the weight 0, not an overflow.
TEST_F(PaletteScheduleTest, ClockGoingBackDuringAFade) {
  Script* red = AddColorScript("red.rcs", kRed);
  AdvancePaletteSchedule();
  const PaletteSchedule& p = colorState.schedule;
  Script* blue = CompileText(kBlue);
  ASSERT_NE(blue, nullptr);
  blue->name = strdup("blue.rcs");
  OnlyInList(blue, red);
  PlatformSetVirtualTick(p.phaseEnd + 700);
  AdvancePaletteSchedule();
  PlatformAdvanceVirtualTick(700);
  AdvancePaletteSchedule();
  ASSERT_EQ(p.fading, 1);
  EXPECT_NE(currentPalette.entries[0], 0x00FF0000u);
  PlatformSetVirtualTick(p.phaseStart - 0x40000000u);
  AdvancePaletteSchedule();
  EXPECT_EQ(p.fading, 1);
  ExpectWholePalette(0x00FF0000);  // t = 0 again: the outgoing palette
}

}  // namespace
