// Color scripts: the HSV and RGB answers, the variables carried between entries, the recompute
// rule and the time origin.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/audio_features.h"
#include "color_fixture.h"
#include "layers/color/color_script.h"

namespace {

// NaN fails every ordered comparison, so a clamp built only from less-than and greater-than can
// let it through. The tables below therefore expect a definite color or byte for it, as they do
// for the infinities.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Packs the converted channels as 0x00RRGGBB. The arguments are copies, so the values the
// conversion writes back through the binding stay in here. The channels start at -1 because a
// channel left unwritten would set bits in the top byte, and no expected entry has any there.
uint32_t Hsv(double h, double s, double v) {
  ColorBinding binding{};
  binding.h = &h;
  binding.s = &s;
  binding.v = &v;
  int32_t red = -1, green = -1, blue = -1;
  ConvertHsv(binding, &red, &green, &blue);
  return (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) |
         static_cast<uint32_t>(blue);
}

// Hue counts in whole turns and only its fraction matters: 7.25 gives the same entry as 0.25, and
// -1/6 the same as 5/6. Channels scale by 256 before the clamp to 255, so hue 1/12 has green 0.5 *
// 256 = 128 = 0x80. NaN counts as 0 in each place: as S it gives white, as V black, as H red.
TEST(ColorHsv, ConvertsTheHexcone) {
  const struct {
    double h, s, v;
    uint32_t entry;
  } cases[] = {
      {0, 1, 1, 0xFF0000},        {1.0 / 3, 1, 1, 0x00FF00}, {2.0 / 3, 1, 1, 0x0000FF},
      {-1.0 / 6, 1, 1, 0xFF00FF}, {5.0 / 6, 1, 1, 0xFF00FF}, {0.5, 1, 1, 0x00FFFF},
      {1.0 / 12, 1, 1, 0xFF8000}, {0.25, 1, 1, 0x80FF00},    {7.25, 1, 1, 0x80FF00},
      {0, 0, 0.5, 0x808080},      {0.4, 0, 0.5, 0x808080},   {0.9, -3, 0.5, 0x808080},
      {0, 1, 7, 0xFF0000},        {0, 1, -1, 0x000000},      {0, 0.5, 1, 0xFF8080},
      {0, kNaN, 1, 0xFFFFFF},     {0, 1, kNaN, 0x000000},    {1e300, 1, 1, 0xFF0000},
      {-1e-20, 1, 1, 0xFF0000},   {kNaN, 1, 1, 0xFF0000},    {kInf, 1, 1, 0xFF0000},
      {0, kInf, 1, 0xFF0000},     {0, 0, kInf, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "H " << c.h << " S " << c.s << " V " << c.v);
    EXPECT_EQ(Hsv(c.h, c.s, c.v), c.entry);
  }
}

TEST(ColorHsv, LeavesTheConvertedValuesInTheVariables) {
  // With H at 1/12, six sectors put it at 0.5 in sector 0, and mirroring gives 1 - 0.5 = 0.5
  // again. S is clamped from 2 to 1, and V is left scaled, 0.5 * 256 = 128.
  double h = 1.0 / 12, s = 2, v = 0.5;
  ColorBinding binding{};
  binding.h = &h;
  binding.s = &s;
  binding.v = &v;
  int32_t red, green, blue;
  ConvertHsv(binding, &red, &green, &blue);
  EXPECT_DOUBLE_EQ(h, 0.5);  // the position in the sector, mirrored for an even sector
  EXPECT_EQ(s, 1);
  EXPECT_EQ(v, 128);
}

// The last case is 2^32 + 5: cut to 32 bits before the clamp it would come out as 5, so the clamp
// has to work on the double.
TEST(ColorChannel, TruncatesAndClamps) {
  const struct {
    double scaled;
    int32_t byte;
  } cases[] = {{0, 0},
               {0.99, 0},
               {1, 1},
               {127.9, 127},
               {255.9, 255},
               {256, 255},
               {1e300, 255},
               {kInf, 255},
               {-0.5, 0},
               {-1e300, 0},
               {-kInf, 0},
               {kNaN, 0},
               {4294967301.0, 255}};
  for (const auto& c : cases) EXPECT_EQ(ChannelByte(c.scaled), c.byte) << c.scaled;
}

// Scripts here are compiled and bound directly and never enter the library's lists, so a reset
// does not release them and each test frees its own.
class ColorScriptTest : public ColorTest {
 protected:
  // Every entry is filled with 0xDEADBEEF first. Computed entries have a zero top byte, so a
  // surviving fill value proves that ComputePalette did not write. A non-zero forced asks for a
  // palette even when none is due.
  Palette Compute(Script* script, int forced = 0) {
    Palette palette{};
    for (uint32_t& entry : palette.entries) entry = 0xDEADBEEF;
    ComputePalette(script, &palette, forced);
    return palette;
  }
};

TEST_F(ColorScriptTest, RgbAnswerScaledBy256AndClamped) {
  Script* script = CompileText("(declare color (set $r 1) (set $g 0.5) (set $b -0.1))");
  ASSERT_NE(script, nullptr);
  BindColorScript(script);
  const Palette palette = Compute(script);
  for (uint32_t entry : palette.entries) ASSERT_EQ(entry, 0x00FF8000u);
  FreeScript(script);
}

TEST_F(ColorScriptTest, ValueRunsThroughTheIntensities) {
  Script* script = CompileText("(declare color (set $R $value) (set $B (- 1 $Value)))");
  ASSERT_NE(script, nullptr);
  BindColorScript(script);
  const Palette palette = Compute(script);
  // Value is i / 256, which a double holds exactly, so truncation loses nothing: red is i and blue
  // is 256 - i. Only entry 0 reaches 256 and is clamped to 255. Value itself never gets to 1.
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t blue = i == 0 ? 255 : 256 - i;
    ASSERT_EQ(palette.entries[i], (i << 16) | blue) << i;
  }
  FreeScript(script);
}

// V = 0.5 set only in "init": entry 0 leaves 128 in V, which every later entry clamps to 1.
TEST_F(ColorScriptTest, ValueCarriedOverBetweenEntries) {
  Script* script =
      CompileText("(declare init (set $UseHsv 1) (set $v 0.5)) (declare color (set $h 0))");
  ASSERT_NE(script, nullptr);
  BindColorScript(script);
  const Palette palette = Compute(script);
  EXPECT_EQ(palette.entries[0], 0x00808080u);
  for (int i = 1; i < 256; ++i) ASSERT_EQ(palette.entries[i], 0x00FFFFFFu) << i;
  // The last entry clamps V to 1 and leaves it scaled by 256, the same write-back that left 128
  // after entry 0.
  EXPECT_EQ(GetVariable(script, "V"), 256);
  FreeScript(script);
}

TEST_F(ColorScriptTest, HsvWithoutSOrVIsBlack) {
  Script* script = CompileText("(declare init (set $usehsv 1)) (declare color (set $h $value))");
  ASSERT_NE(script, nullptr);
  BindColorScript(script);
  const Palette palette = Compute(script);
  for (uint32_t entry : palette.entries) ASSERT_EQ(entry, 0u);
  FreeScript(script);
}

// At tick 0 Time is 0, and so is the hue. Entry 64 has Value 0.25: V is 0.5 and S is 1.5, clamped
// to 1, so only red is left at 128. Entry 255 has S = 2 / 256, which makes green and blue 256 * (1
// - 1/128) = 254 = 0xFE. The block sets all three variables for each entry, so nothing carries
// over.
TEST_F(ColorScriptTest, BuiltInScriptMakesARainbowRamp) {
  Script* script = CompileText(
      "(declare init (set $useHSV 1) (set $useTime 1)) (declare color (set $h (* $time 0.05)) "
      "(set $v (* $value 2.0)) (set $s (* 2 (- 1 $value))))");
  ASSERT_NE(script, nullptr);
  PlatformSetVirtualTick(0);
  BindColorScript(script);
  const Palette palette = Compute(script);
  EXPECT_EQ(palette.entries[0], 0u);
  EXPECT_EQ(palette.entries[64], 0x00800000u);   // V 0.5, S 1, hue 0
  EXPECT_EQ(palette.entries[255], 0x00FFFEFEu);  // V 1, S 1/128
  FreeScript(script);
}

// Without UseTIME a palette is computed once per binding and per forced call; nothing else runs,
// not even the refresh of the audio variables.
TEST_F(ColorScriptTest, RecomputesOnlyWhenBoundForcedOrUsingTime) {
  // The counter n goes up once per entry, so each computed palette adds 256 to it.
  Script* script = CompileText("(declare color (set $n (+ $n 1)) (set $r $leftpeak))");
  ASSERT_NE(script, nullptr);
  audioFeatures.leftPeak = 0.5;
  BindColorScript(script);
  EXPECT_EQ(Compute(script).entries[7], 0x00800000u);
  const double time = GetVariable(script, "Time");
  // Peak and clock both move before the next call, so a refresh of either variable would show even
  // though no palette is written.
  audioFeatures.leftPeak = 1;
  PlatformAdvanceVirtualTick(2500);
  EXPECT_EQ(Compute(script).entries[7], 0xDEADBEEFu);
  EXPECT_EQ(GetVariable(script, "n"), 256);
  EXPECT_EQ(GetVariable(script, "LeftPeak"), 0.5);
  EXPECT_EQ(GetVariable(script, "Time"), time);
  EXPECT_EQ(Compute(script, 1).entries[7], 0x00FF0000u);
  BindColorScript(script);
  EXPECT_EQ(Compute(script).entries[7], 0x00FF0000u);
  // Three palettes were computed: the first, the forced one and the one after the new binding.
  // Binding again keeps the script's own variables, so n goes on from 512.
  EXPECT_EQ(GetVariable(script, "n"), 768);
  FreeScript(script);

  Script* timed = CompileText("(declare init (set $UseTIME 1)) (declare color (set $n (+ $n 1)))");
  ASSERT_NE(timed, nullptr);
  BindColorScript(timed);
  for (int i = 0; i < 3; ++i) Compute(timed);
  EXPECT_EQ(GetVariable(timed, "n"), 768);
  FreeScript(timed);
}

TEST_F(ColorScriptTest, NoColorBlockNeverWrites) {
  Script* script = CompileText("(declare init (set $r 1))");
  ASSERT_NE(script, nullptr);
  BindColorScript(script);
  EXPECT_EQ(Compute(script, 1).entries[0], 0xDEADBEEFu);
  FreeScript(script);
  Palette palette{};
  // A null script is accepted even when forced, and the palette stays at its zeros.
  ComputePalette(nullptr, &palette, 1);  // no script at all
  EXPECT_EQ(palette.entries[0], 0u);
}

// The flag is tested as a double: -0.5 counts as set, though truncating it to an integer would
// give 0. The result of (sqrt -1) counts as not set, like a flag the script never mentions.
TEST_F(ColorScriptTest, FlagsAreNonZeroNumbers) {
  const struct {
    const char* init;
    int32_t useHsv;
  } cases[] = {{"(set $usehsv 1)", 1},
               {"(set $UseHSV -0.5)", 1},
               {"(set $useHsv 0)", 0},
               {"(set $usehsv (sqrt -1))", 0},
               {"(set $x 1)", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.init);
    Script* script =
        CompileText((std::string("(declare init ") + c.init + ") (declare color 0)").c_str());
    ASSERT_NE(script, nullptr);
    BindColorScript(script);
    EXPECT_EQ(ScriptColorBinding(script).useHsv, c.useHsv);
    // The script never names Pi; the cell is there because binding supplies it.
    EXPECT_EQ(GetVariable(script, "Pi"), 3.141592653589793);
    FreeScript(script);
  }
}

TEST_F(ColorScriptTest, TimeCountsFromTheTickOrFromTheFirstPalette) {
  Script* absolute = CompileText("(declare init (set $usetime 1)) (declare color 0)");
  Script* relative =
      CompileText("(declare init (set $usetime 1) (set $relativetime 1)) (declare color 0)");
  ASSERT_NE(absolute, nullptr);
  ASSERT_NE(relative, nullptr);
  PlatformSetVirtualTick(123456);
  BindColorScript(absolute);
  BindColorScript(relative);
  Compute(absolute);
  Compute(relative);
  EXPECT_EQ(GetVariable(absolute, "Time"), 123.456);
  EXPECT_EQ(GetVariable(relative, "Time"), 0);
  PlatformAdvanceVirtualTick(1500);
  Compute(absolute);
  Compute(relative);
  EXPECT_EQ(GetVariable(absolute, "Time"), 124.956);
  EXPECT_EQ(GetVariable(relative, "Time"), 1.5);
  BindColorScript(relative);  // a new binding restarts Time
  Compute(relative);
  EXPECT_EQ(GetVariable(relative, "Time"), 0);
  // The difference is taken in unsigned 32 bits, so it survives the tick's wrap.
  PlatformSetVirtualTick(0xFFFFFF00u);
  // Binding again and computing once puts the origin at 0xFFFFFF00, just before the wrap. From
  // there to 0x100 is 0x200 = 512 ticks, or 0.512 seconds.
  BindColorScript(relative);
  Compute(relative);
  PlatformSetVirtualTick(0x100);
  Compute(relative);
  EXPECT_EQ(GetVariable(relative, "Time"), 0.512);
  FreeScript(absolute);
  FreeScript(relative);
}

// A script that already uses every variable cell still binds and computes without harm.
TEST_F(ColorScriptTest, ScriptWithNoRoomForItsBindingIsHarmless) {
  std::string text = "(declare color";
  for (int i = 0; i < 256; ++i) text += " (set $v" + std::to_string(i) + " 1)";
  text += ")";
  Script* script = CompileText(text.c_str());
  ASSERT_NE(script, nullptr);
  BindColorScript(script);
  const Palette palette = Compute(script, 1);
  // R, G and B have no cells of their own here, so the colors are left open. A zero top byte still
  // shows that each entry was written over the fill value.
  for (uint32_t entry : palette.entries) ASSERT_EQ(entry & 0xFF000000u, 0u);
  FreeScript(script);
}

// A full script's unmentioned variables must not share one cell: each reads as a fresh variable
// would (R, G, B and S at 0), never as the Value or Time the module has just written.
TEST_F(ColorScriptTest, FullScriptsUnmentionedVariablesStayApart) {
  // Where V is below 1 the color block sets it again for each entry, since the conversion leaves
  // it scaled and the next entry would clamp it to 1. H can stay in init in the last case because
  // with S at 0 the hue has no effect.
  const struct {
    const char* init;
    const char* color;
    int mentioned;  // variables the two blocks name
    uint32_t entry;
  } cases[] = {
      {"(set $r 1)", "(set $r 1)", 1, 0x00FF0000},                             // G, B unmentioned
      {"(set $usehsv 1) (set $s 1) (set $v 1)", "(set $v 1)", 3, 0x00FF0000},  // H unmentioned
      {"(set $usehsv 1) (set $h 0.5) (set $v 0.5)", "(set $v 0.5)", 3,
       0x00808080},  // S unmentioned
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.init);
    std::string text = std::string("(declare init ") + c.init + ") (declare color " + c.color;
    // Starting at the number already mentioned makes the total exactly kMaxVariables: one named
    // variable plus fillers from f1 up to the last. The assertion on variableCount below confirms
    // that no cell is left for the binding.
    for (int i = c.mentioned; i < kMaxVariables; ++i)
      text += " (set $f" + std::to_string(i) + " 0)";
    text += ")";
    Script* script = CompileText(text.c_str());
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(script->variableCount, kMaxVariables);
    // A tick of 5000 makes Time 5 rather than 0, so a variable sharing its cell would change the
    // color.
    PlatformSetVirtualTick(5000);
    BindColorScript(script);
    // The second pass starts with whatever the first one left in the cells, so a value leaking
    // from one palette into the next would show.
    for (int pass = 0; pass < 2; ++pass) {
      const Palette palette = Compute(script, 1);
      for (int i = 0; i < 256; ++i) ASSERT_EQ(palette.entries[i], c.entry) << "entry " << i;
    }
    FreeScript(script);
  }
}

}  // namespace
